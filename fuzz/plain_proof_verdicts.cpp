#include "fuzz/plain_proof_verdicts.hpp"

#include "fuzz/fuzz_job.hpp"
#include "holvex/api/verify/verify_plain_proof.hpp"
#include "holvex/v1/api/verify.hpp"

namespace lumra_fuzz {

void check_plain_proof(const holvex::ffi::plain_proof::PlainProof& proof) {
    using holvex::ffi::plain_proof::PlainProof;
    const auto again = PlainProof::deserialize_compat(proof.to_bytes());
    if (!again || *again != proof) __builtin_trap();
    for (std::uint32_t version = 0; version <= 4; ++version) {
        (void)holvex::ffi::plain_proof::check_cert_version_eligible(version, proof);
    }
    const auto header = job_header();
    // The header's own target, then the saturated one that lets a seed reach
    // the jackpot and rank-penalty checks.
    (void)holvex::v1::api::verify::verify_plain_proof(header, proof, false, 0);
    (void)holvex::api::verify::verify_plain_proof(header, proof, true, kEasyNbits, false);
    (void)holvex::api::verify::verify_plain_proof(header, proof, true, kEasyNbits, true);
}

}  // namespace lumra_fuzz
