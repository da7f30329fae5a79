// Plain-proof verification for proof versions 1, 2 and 3 and its
// certificate-version dispatcher. No circuit cache and no lock: the plain
// proof is parsed, the tile recomputed natively and the jackpot hash checked.
// A proof that fails is a verdict (False, reason), never an exception.
#include <cstdint>
#include <optional>

#include "holvex/api/verify/verify_plain_proof.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "holvex/v1/api/verify.hpp"
#include "lumra_mining/class_support.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/functions.hpp"
#include "lumra_mining/record_arguments.hpp"
#include "platform/panic.hpp"

namespace lumra_mining {

using holvex::api::proof::IncompleteBlockHeader;
using holvex::ffi::plain_proof::CertificateVersion;
using holvex::ffi::plain_proof::PlainProof;

namespace {

// This fixed text appears in every successful verdict; failures carry the verifier's own message
// instead.
constexpr const char* kVerifiedText = "Mining solution verified successfully";

// verdict maps a Status to a Python tuple: an error becomes (False, message) and success becomes
// (True, kVerifiedText), so a rejected proof never raises here.
py::object verdict(const platform::Status& status) {
    if (!status) return py::make_tuple(false, status.error().message());
    return py::make_tuple(true, kVerifiedText);
}

// verify_plain splits the optional override into a flag and a value for the shared verifier. None
// gives (false, 0), where the 0 only fills the slot, and an override of 5 gives (true, 5). salted
// selects the version-3 noise seed.
py::object verify_plain(const IncompleteBlockHeader& header, const PlainProof& proof,
                        std::optional<std::uint32_t> nbits_override, bool salted) {
    return verdict(holvex::api::verify::verify_plain_proof(header, proof, nbits_override.has_value(),
                                                           nbits_override.value_or(0), salted));
}

// Version 1 takes the header as its own record, with the same fields and values.
py::object verify_plain_v1(const IncompleteBlockHeader& header, const PlainProof& proof,
                           std::optional<std::uint32_t> nbits_override) {
    // Copy-initialisation converts the header into the version-1 record before the call; this
    // verifier takes no salted flag.
    const holvex::v1::api::proof::IncompleteBlockHeader v1_header = header;
    return verdict(holvex::v1::api::verify::verify_plain_proof(v1_header, proof, nbits_override.has_value(),
                                                               nbits_override.value_or(0)));
}

// verify_plain_body builds the one body shared by versions 2 and 3, capturing salted by value so
// each registered function keeps its own setting.
Body verify_plain_body(bool salted) {
    return [salted](const BoundArguments& args) {
        // Arguments are converted before any verification, so a wrong type raises an exception
        // instead of producing a (False, reason) verdict.
        const auto header = args.get(0, block_header_arg);
        const auto proof = args.get(1, plain_proof_arg);
        const auto nbits_override = args.optional(2, convert::u32);
        return verify_plain(header, proof, nbits_override, salted);
    };
}

}  // namespace

void register_verify_plain_proof_v2(py::module_& m) {
    def_function(m, "verify_plain_proof_v2", "(block_header, plain_proof, nbits_override=None)", nullptr,
                 verify_plain_body(false));
}

void register_verify_plain_proof_v3(py::module_& m) {
    def_function(m, "verify_plain_proof_v3", "(block_header, plain_proof, nbits_override=None)",
                 "V3 (salted noise-seed) plain-proof verification.", verify_plain_body(true));
}

void register_verify_plain_proof_v1(py::module_& m) {
    def_function(m, "verify_plain_proof_v1", "(block_header, plain_proof, nbits_override=None)", nullptr,
                 [](const BoundArguments& args) {
                     const auto header = args.get(0, block_header_arg);
                     const auto proof = args.get(1, plain_proof_arg);
                     const auto nbits_override = args.optional(2, convert::u32);
                     return verify_plain_v1(header, proof, nbits_override);
                 });
}

// The dispatcher first asks check_cert_version_eligible whether the proof fits the requested
// certificate version. An ineligible pair raises ValueError rather than returning a verdict.
void register_verify_plain_proof_for_cert_version(py::module_& m) {
    def_function(m, "verify_plain_proof_for_cert_version",
                 "(cert_version, block_header, plain_proof, nbits_override=None)", nullptr,
                 [](const BoundArguments& args) -> py::object {
                     const auto cert_version = args.get(0, convert::u32);
                     const auto header = args.get(1, block_header_arg);
                     const auto proof = args.get(2, plain_proof_arg);
                     const auto nbits_override = args.optional(3, convert::u32);
                     const auto version = holvex::ffi::plain_proof::check_cert_version_eligible(cert_version, proof);
                     if (!version) throw value_err(version.error());
                     // ZkDense goes to the version-1 verifier, ZkMoe to the unsalted shared
                     // verifier as in version 2, and ZkV3 to the salted one as in version 3.
                     switch (*version) {
                         case CertificateVersion::ZkDense:
                             return verify_plain_v1(header, proof, nbits_override);
                         case CertificateVersion::ZkMoe:
                             return verify_plain(header, proof, nbits_override, false);
                         case CertificateVersion::ZkV3:
                             return verify_plain(header, proof, nbits_override, true);
                     }
                     // Every listed case returns, so this line is reached only for a version value
                     // outside the three enumerators.
                     platform::panic("unhandled certificate version");
                 });
}

}  // namespace lumra_mining
