// mine, mine_moe and check_cert_version_eligible: each converts its
// arguments, calls the engine and converts the result or the error. None takes
// a circuit-cache lock.
//
// mine and mine_moe search until a jackpot is found, with the interpreter lock
// held for the whole call; the search itself runs on the worker pool.
#include <cstdint>
#include <optional>
#include <utility>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/functions.hpp"
#include "lumra_mining/python_values.hpp"
#include "lumra_mining/record_arguments.hpp"

namespace lumra_mining {

using holvex::api::proof::MiningConfiguration;
using holvex::ffi::plain_proof::CertificateVersion;
using holvex::ffi::plain_proof::PlainProof;

namespace {

constexpr const char* kMineSignature =
    "(m, n, k, block_header, mining_config, signal_range=None, wrong_jackpot_hash=False, *, cert_version)";

using Engine = platform::Result<PlainProof> (*)(std::size_t, std::size_t, std::size_t,
                                               const holvex::api::proof::IncompleteBlockHeader&,
                                               const MiningConfiguration&,
                                               std::optional<holvex::ffi::mine::SignalRange>, bool, bool);

py::object mine_with(Engine engine, const char* context, const BoundArguments& args) {
    const auto m = args.get(0, convert::u64);
    const auto n = args.get(1, convert::u64);
    const auto k = args.get(2, convert::u64);
    const auto header = args.get(3, block_header_arg);
    const auto config = args.get(4, mining_config_arg);
    const auto signal_range = args.optional(5, [](py::handle v) { return convert::pair(v, convert::i8, convert::i8); });
    const bool wrong_jackpot_hash = args.raw(6) ? args.get(6, convert::boolean) : false;
    const auto cert_version = args.get(7, convert::u32);

    // After every argument converted: a wrong type is reported before an
    // unknown version.
    const auto version = holvex::ffi::plain_proof::certificate_version_try_from(cert_version);
    if (!version) throw value_err(version.error());
    const bool salted = *version == CertificateVersion::ZkV3;

    auto proof = engine(m, n, k, header, config, signal_range, wrong_jackpot_hash, salted);
    if (!proof) throw py_err(context, proof.error());
    return new_object(std::move(*proof));
}

}  // namespace

void register_mine(py::module_& m) {
    def_function(m, "mine", kMineSignature, nullptr, [](const BoundArguments& args) {
        return mine_with(&holvex::ffi::mine::mine, "Mining failed", args);
    });
}

void register_mine_moe(py::module_& m) {
    def_function(m, "mine_moe", kMineSignature, nullptr, [](const BoundArguments& args) {
        return mine_with(&holvex::ffi::mine::mine_moe, "MoE mining failed", args);
    });
}

void register_check_cert_version_eligible(py::module_& m) {
    def_function(m, "check_cert_version_eligible", "(cert_version, plain_proof)", nullptr,
                 [](const BoundArguments& args) -> py::object {
                     const auto cert_version = args.get(0, convert::u32);
                     const auto proof = args.get(1, plain_proof_arg);
                     const auto eligible = holvex::ffi::plain_proof::check_cert_version_eligible(cert_version, proof);
                     if (!eligible) throw value_err(eligible.error());
                     return py::none();
                 });
}

}  // namespace lumra_mining
