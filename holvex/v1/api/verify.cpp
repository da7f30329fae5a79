// Version-1 plain-proof verification.
#include "holvex/v1/api/verify.hpp"

#include "holvex/api/proof_utils.hpp"
#include "holvex/v1/api/sanity_checks.hpp"
#include "holvex/v1/circuit/chip/jackpot/helper.hpp"
#include "holvex/v1/circuit/lumra_noise.hpp"

namespace holvex::v1::api::verify {

namespace {

// The mining signal range of the opened values.
platform::Status check_signal_range(const proof::PrivateProofParams& private_params) {
    // The A strips are scanned before the B^T strips, and within a strip bytes are read in order,
    // so the error names the first out-of-range value in that order.
    for (const auto* side : {&private_params.s_a, &private_params.s_b}) {
        for (const auto& strip : *side) {
            for (const std::uint8_t byte : strip) {
                // Each byte is read as a signed 8-bit value: byte 0xC0 becomes -64 and passes,
                // 0xBF becomes -65 and fails.
                const int value = static_cast<std::int8_t>(byte);
                if (value < -64 || value > 64) return platform::failf("Matrix value {} out of range [-64, 64]", value);
            }
        }
    }
    return {};
}

}  // namespace

platform::Status verify_plain_proof(const proof::IncompleteBlockHeader& header, const plain_proof::PlainProof& plain_proof,
                                    bool use_override, std::uint32_t nbits) {
    // Parsing runs the statement's sanity check before it compiles anything.
    plain_proof::ParsedPlainProof parsed = TRY(plain_proof::parse_plain_proof_compiled(header, plain_proof));
    const proof::PrivateProofParams& witness = parsed.private_params;
    // The range check runs before the noise and jackpot computation, so an out-of-range witness is
    // rejected without that work.
    TRY(check_signal_range(witness));

    const proof_utils::CompiledPublicParams& compiled = parsed.compiled;
    const auto noise = circuit::lumra_noise::compute_noise(compiled);
    const auto transcript = circuit::chip::jackpot::helper::compute_jackpot(compiled, witness.s_a, witness.s_b, noise);
    // The statement's jackpot hash is replaced by one recomputed from the witness and keyed by the
    // second noise seed, so the difficulty test judges the witness itself.
    parsed.statement.hash_jackpot = holvex::api::proof_utils::compute_jackpot_hash(transcript, compiled.noise_seeds.second);
    return sanity_checks::check_jackpot_difficulty_with_nbits(parsed.statement, use_override, nbits);
}

}  // namespace holvex::v1::api::verify
