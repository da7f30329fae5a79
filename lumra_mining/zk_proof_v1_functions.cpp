// Zero-knowledge proof functions of proof version 1: generate, verify,
// warm up, clear, on V1_CIRCUIT_CACHE. Same discipline as versions 2 and 3
// (zk_proof_functions.cpp): conversion, size check and decoding before the
// cache is taken, the engine call under it, Python results after it.
#include <cstdint>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "holvex/v1/api/proof.hpp"
#include "holvex/v1/api/prove.hpp"
#include "holvex/v1/api/verify_block.hpp"
#include "lumra_mining/circuit_caches.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/functions.hpp"
#include "lumra_mining/python_values.hpp"
#include "lumra_mining/record_arguments.hpp"
#include "lumra_mining/registration.hpp"
#include "lumra_mining/zk_proof.hpp"
#include "lumra_mining/zk_proof_functions.hpp"

namespace lumra_mining {

using holvex::api::proof::IncompleteBlockHeader;
using holvex::ffi::plain_proof::PlainProof;
using V1Cache = holvex::v1::circuit::circuit_utils::CircuitCache;
namespace v1 = holvex::v1::api;

// The version 1 prover takes no salt flag and runs under the version 1 cache; its failure is
// raised after that cache is released.
py::object generate_proof_v1_impl(const IncompleteBlockHeader& header, const PlainProof& plain) {
    auto result = with_v1_circuit_cache(
        [&](V1Cache& cache) { return v1::prove::zk_prove_plain_proof(header, plain, cache, true); });
    if (!result) throw py_err("V1 prove failed", result.error());
    // The version 1 result yields proof_data before public_data, the reverse of PyProof's field
    // order.
    auto& [proof_data, public_data] = *result;
    // public_data is copied element by element into a new vector, while proof_data is moved.
    return new_object(PyProof{std::vector<std::uint8_t>(public_data.begin(), public_data.end()), std::move(proof_data)});
}

py::object verify_proof_v1_impl(const IncompleteBlockHeader& header, const PyProof& proof) {
    // The span below has the fixed extent kV1PublicDataSize, so the length must match exactly
    // first; any other length, including the version 2 and 3 forms, raises ValueError.
    if (proof.public_data.size() != kV1PublicDataSize) {
        throw value_err(fmt::format("V1 public_data must be exactly {} bytes", kV1PublicDataSize));
    }
    // A view over the argument's own bytes with no copy, valid because the ZKProof argument stays
    // alive for the whole call.
    const std::span<const std::uint8_t, kV1PublicDataSize> public_data(proof.public_data.data(), kV1PublicDataSize);
    // Decoding runs before the cache is taken, as in verify_proof_impl; a decode failure raises
    // RuntimeError, while a rejected proof becomes a (False, ...) verdict.
    auto decoded = v1::proof::ZKProof::deserialize(header, public_data, proof.proof_data);
    if (!decoded) throw py_err("V1 deserialize failed", decoded.error());
    const auto status = with_v1_circuit_cache(
        [&](V1Cache& cache) { return v1::verify::verify_block(decoded->first, decoded->second, cache); });
    return zk_verdict(status);
}

namespace {

// The version-1 record of a configuration: the same patterns, common
// dimension, rank and MMA type, reserved bytes zero; a mixture-of-experts
// part has no version-1 form and is dropped.
v1::proof::MiningConfiguration v1_config(const holvex::api::proof::MiningConfiguration& config) {
    v1::proof::MiningConfiguration out;
    out.common_dim = config.common_dim;
    out.rank = config.rank;
    out.mma_type = config.mma_type;
    out.rows_pattern = config.rows_pattern;
    out.cols_pattern = config.cols_pattern;
    return out;
}

}  // namespace

// Same body the ZkDense route of generate_proof_for_cert_version reaches.
void register_generate_proof_v1(py::module_& m) {
    def_function(m, "generate_proof_v1", "(block_header, plain_proof)", nullptr, [](const BoundArguments& args) {
        const auto header = args.get(0, block_header_arg);
        const auto plain = args.get(1, plain_proof_arg);
        return generate_proof_v1_impl(header, plain);
    });
}

void register_verify_proof_v1(py::module_& m) {
    def_function(m, "verify_proof_v1", "(block_header, proof)", nullptr, [](const BoundArguments& args) {
        const auto header = args.get(0, block_header_arg);
        const PyProof& proof = args.get(1, zk_proof_arg);
        return verify_proof_v1_impl(header, proof);
    });
}

void register_warmup_prove_v1(py::module_& m) {
    def_function(m, "warmup_prove_v1", "(mining_config)", nullptr, [](const BoundArguments& args) {
        // The argument is narrowed to the version 1 record at once, so any mixture-of-experts part
        // of it has no effect on this warm-up.
        const auto config = v1_config(args.get(0, mining_config_arg));
        // Checked before the cache is taken (see warmup_prove_v2).
        auto job = v1::prove::prepare_warmup(config);
        // Both failure points share one message prefix; a preparation failure is raised before the
        // cache is taken.
        if (!job) throw py_err("V1 warmup prove failed", job.error());
        // Only whether proving succeeds is used; the proof itself is dropped and None is returned.
        const auto proof = with_v1_circuit_cache([&](V1Cache& cache) { return v1::prove::prove_job(*job, cache); });
        if (!proof) throw py_err("V1 warmup prove failed", proof.error());
        return py::none();
    });
}

// Clears only the version 1 cache; the cache of versions 2 and 3 is left untouched.
void register_clear_v1_circuit_cache(py::module_& m) {
    def_function(m, "clear_v1_circuit_cache", "()", nullptr, [](const BoundArguments&) {
        with_v1_circuit_cache([](V1Cache& cache) { cache.clear(); });
        return py::none();
    });
}

}  // namespace lumra_mining
