// Plain-proof verification: parse, statement checks, native jackpot.
#include "holvex/api/verify/verify_plain_proof.hpp"

#include "holvex/api/compiled_params.hpp"
#include "holvex/api/proof_utils.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/sanity_checks.hpp"
#include "holvex/circuit/chip/jackpot/helper.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/circuit/lumra_noise.hpp"
#include "holvex/ffi/plain_proof_parse.hpp"

namespace holvex::api::verify {

platform::Status verify_plain_proof(const proof::IncompleteBlockHeader& header, const ffi::plain_proof::PlainProof& plain,
                                    bool use_override, std::uint32_t nbits, bool salted) {
    // 1-2. Parse and check the statement.
    auto [params, priv] = TRY(ffi::plain_proof::PlainProof::parse_proof(plain, header, salted));
    TRY(sanity_checks::public_params_sanity_check(params));
    // 3. Only dense proofs are accepted here.
    if (params.moe) return platform::fail("MoE proof rejected by the dense-only softfork");
    // 4. Opened entries within the signal range, A strips first.
    for (const auto* strips : {&priv.s_a, &priv.s_b}) {
        for (const auto& strip : *strips) {
            for (std::uint8_t byte : strip) {
                const int v = static_cast<std::int8_t>(byte);
                if (v < -64 || v > 64) return platform::failf("Matrix value {} out of range [-64, 64]", v);
            }
        }
    }
    // 5. The compiled statement must fit the verifier circuits.
    const proof_utils::CompiledPublicParams compiled = params.compile();
    const auto circuit_params =
        circuit::lumra_circuit::LumraCircuitParams::defaults(TRY(circuit::lumra_program::degree_bits(compiled)));
    TRY(circuit_params.sanity_check(compiled));
    // 6. Noise, transcript and jackpot hash of the tile.
    const auto noise = circuit::lumra_noise::compute_noise(compiled);
    const auto transcript = circuit::chip::jackpot::helper::compute_jackpot(compiled.k, compiled.h, compiled.w,
                                                                             compiled.rank, priv.s_a, priv.s_b, noise);
    params.hash_jackpot = proof_utils::compute_jackpot_hash(transcript, compiled.seeds.second);
    // 7-8. Target and rank-penalised target.
    TRY(sanity_checks::check_jackpot_against_nbits(params, use_override, nbits));
    TRY(sanity_checks::check_rank_penalty(params.mining_config, params.hash_jackpot,
                                          use_override ? nbits : header.nbits));
    return {};
}

}  // namespace holvex::api::verify
