/*
 * Recomputes a proof's challenges by driving one challenger over the circuit's fixed data and the
 * proof's commitments in the prover's order. The caller's opening set is mutated, since compact
 * proofs have their constants and sigma openings written into it before the openings are absorbed.
 * The function is compiled for the two configurations only.
 */
#include "trovek/plonk/get_challenges.hpp"

#include "trovek/iop/challenger.hpp"

namespace trovek::plonk::get_challenges {

template <config::PlonkConfig C>
proof::ProofChallenges get_challenges(const hash::hash_types::HashOut& public_inputs_hash,
                                      const proof::Proof<C>& p, proof::OpeningSet& openings,
                                      std::optional<std::span<const PolynomialCoeffs<GoldilocksField>>>
                                          constants_sigmas_polys,
                                      const typename C::Hasher::Hash& circuit_digest,
                                      const circuit_data::CommonCircuitData& common) {
    using H = typename C::Hasher;
    const std::size_t nc = common.config.num_challenges;
    iop::challenger::Challenger<H> challenger;
    proof::ProofChallenges out;
    // Absorbing the FRI parameters first ties every later challenge to the circuit's FRI settings.
    common.fri_params.observe(challenger);
    challenger.observe_hash(circuit_digest);
    challenger.observe_elements(public_inputs_hash.to_vec());
    challenger.observe_cap(p.wires_cap);
    out.plonk_betas = challenger.get_n_challenges(nc);
    out.plonk_gammas = challenger.get_n_challenges(nc);
    // The deltas hold 4 * num_challenges values: betas, gammas, then 2 * num_challenges fresh
    // draws. For nc = 2 they are b0, b1, g0, g1, m0..m3, and lookup repetition 0 then uses b0, b1,
    // g0, g1. Without lookups the deltas stay empty and nothing extra is drawn.
    if (common.num_lookup_polys != 0) {
        out.plonk_deltas = out.plonk_betas;
        out.plonk_deltas.insert(out.plonk_deltas.end(), out.plonk_gammas.begin(), out.plonk_gammas.end());
        const auto more = challenger.get_n_challenges(2 * nc);
        out.plonk_deltas.insert(out.plonk_deltas.end(), more.begin(), more.end());
    }
    challenger.observe_cap(p.zs_partial_products_cap);
    out.plonk_alphas = challenger.get_n_challenges(nc);
    challenger.observe_cap(p.quotient_polys_cap);
    out.plonk_zeta = challenger.get_extension_challenge();
    // This must run before the openings are absorbed, otherwise the transcript would absorb values
    // other than the ones the prover saw.
    if (constants_sigmas_polys) {
        proof::CompactProofWithPublicInputs::fill_constants_sigmas_openings(openings, out.plonk_zeta,
                                                                            *constants_sigmas_polys, common);
    }
    // Batches come in to_fri_openings order: zeta first, then g zeta.
    for (const auto& batch : openings.to_fri_openings().batches) challenger.observe_extension_elements(batch.values);
    const auto& fp = p.opening_proof;
    // The FRI challenges consume the commit-phase caps, the final polynomial and the proof-of-work
    // witness.
    out.fri_challenges = fri::proof::fri_challenges(challenger, fp.commit_phase_merkle_caps, fp.final_poly,
                                                    fp.pow_witness, common.degree_bits(), common.fri_params.config);
    return out;
}

// Explicit instantiations; any other configuration has no compiled definition to link against.
#define TROVEK_INSTANTIATE(CFG)                                                                                   \
    template proof::ProofChallenges get_challenges<CFG>(                                                          \
        const hash::hash_types::HashOut&, const proof::Proof<CFG>&, proof::OpeningSet&,                           \
        std::optional<std::span<const PolynomialCoeffs<GoldilocksField>>>, const typename CFG::Hasher::Hash&,     \
        const circuit_data::CommonCircuitData&);
TROVEK_INSTANTIATE(config::PoseidonGoldilocksConfig)
TROVEK_INSTANTIATE(config::Blake3GoldilocksConfig)
#undef TROVEK_INSTANTIATE

}  // namespace trovek::plonk::get_challenges
