// A native STARK verifier for the tests. The system itself checks STARK
// proofs only inside recursion circuit 1; this replays the same transcript
// with the native challenger, checks the constraints at zeta against the
// quotient chunks (with the logUp constraints), binds the preprocessed
// columns' openings to the values recomputed from the expected columns, and
// runs the native FRI verifier.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/error.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/verifier.hpp"
#include "vindra/config.hpp"
#include "vindra/proof.hpp"
#include "vindra/prover_steps.hpp"
#include "vindra/stark.hpp"
#include "vindra/transcript_binding.hpp"
#include "vindra/vanishing_poly.hpp"
#include "vindra/verifier.hpp"

namespace vindra::testing {

// The challenges of the replayed transcript, for comparisons with other replays.
struct NativeChallenges {
    // One beta per challenge, drawn only when the STARK uses lookups. This stays empty otherwise.
    std::vector<trovek::field::GoldilocksField> lookup_betas;
    // Drawn before the dummy-point binding step; alphas are drawn after it.
    std::vector<trovek::field::GoldilocksField> first_alphas;
    // These weight the constraints when they are evaluated at zeta.
    std::vector<trovek::field::GoldilocksField> alphas;
    trovek::field::QuadraticExtension zeta;
    trovek::fri::proof::FriChallenges fri;
};

// Returns zeta on success (and the challenges through `challenges_out`). expected_preprocessed holds the verifier's own
// values of the configuration's preprocessed columns, in list order.
template <class C, stark::Stark S>
platform::Result<trovek::field::QuadraticExtension> verify_stark_proof(
    const S& stark, const config::StarkConfig& config, const proof::StarkProofWithPublicInputs<C>& proof_with_pis,
    std::span<const trovek::field::GoldilocksField> preprocessed_digest, std::size_t degree_bits,
    std::span<const trovek::field::PolynomialValues<trovek::field::GoldilocksField>> expected_preprocessed,
    NativeChallenges* challenges_out = nullptr) {
    using F = trovek::field::GoldilocksField;
    using FE = trovek::field::QuadraticExtension;
    using H = typename C::Hasher;
    const auto& proof = proof_with_pis.proof;
    const auto& openings = proof.openings;
    constexpr std::size_t COLUMNS = S::COLUMNS;
    const std::size_t num_challenges = config.num_challenges;
    // Number of quotient chunks opened per challenge.
    const std::size_t qdf = stark::quotient_degree_factor(stark);
    const bool lookups_used = stark::uses_lookups(stark);
    // Zero when there are no lookups, so the aux checks and evaluation see no helper columns.
    const std::size_t num_aux = lookups_used ? stark::num_lookup_helper_columns(stark, num_challenges) : 0;

    // Shape.
    if (proof_with_pis.public_inputs.size() != S::PUBLIC_INPUTS) return platform::fail("public input count");
    if (openings.local_values.size() != COLUMNS || openings.next_values.size() != COLUMNS) {
        return platform::fail("trace opening count");
    }
    // The aux cap and both aux opening lists must be present exactly when the STARK uses lookups.
    if (lookups_used != proof.aux_cap.has_value() || lookups_used != openings.aux_values.has_value() ||
        lookups_used != openings.aux_next_values.has_value()) {
        return platform::fail("auxiliary presence");
    }
    if (lookups_used && (openings.aux_values->size() != num_aux || openings.aux_next_values->size() != num_aux)) {
        return platform::fail("auxiliary opening count");
    }
    // For Fibonacci with 2 challenges and factor 2, exactly 4 quotient values are required.
    if (!proof.quotient_cap || !openings.quotient_values || openings.quotient_values->size() != qdf * num_challenges) {
        return platform::fail("quotient opening count");
    }
    if (openings.ctl_zs_first) return platform::fail("cross-table openings");

    // Transcript replay.
    trovek::iop::challenger::Challenger<H> challenger;
    // The order of observations must match the prover's: public inputs, digest, config, trace cap,
    // lookup betas, aux cap, first alphas, binding, alphas, quotient cap. Any change yields a
    // different zeta. An empty digest observes nothing.
    challenger.observe_elements(proof_with_pis.public_inputs);
    challenger.observe_elements(preprocessed_digest);
    config.observe(challenger);
    challenger.observe_cap(proof.trace_cap);
    std::optional<std::vector<F>> lookup_challenges;
    if (lookups_used) {
        lookup_challenges.emplace();
        // Only the beta of each challenge pair is kept for the lookup evaluation.
        for (const auto& c : lookup::get_grand_product_challenge_set(challenger, num_challenges)) {
            lookup_challenges->push_back(c.beta);
        }
        challenger.observe_cap(*proof.aux_cap);
    }
    const auto lookups = stark.lookups();
    std::optional<std::span<const F>> challenges;
    // The span points into lookup_challenges, which lives until the function returns.
    if (lookup_challenges) challenges = *lookup_challenges;
    const auto first_alphas = challenger.get_n_challenges(num_challenges);
    // Runs the same prover step that absorbs the constraint system into the challenger, so the
    // alphas drawn next depend on it.
    prover::bind_constraints_at_dummy_point(challenger, stark, num_aux, proof_with_pis.public_inputs, lookups,
                                            challenges, first_alphas, degree_bits, num_aux);
    const auto alphas = challenger.get_n_challenges(num_challenges);
    challenger.observe_cap(*proof.quotient_cap);
    const FE zeta = challenger.get_extension_challenge();
    // If zeta^n is 1, zeta lies in the trace subgroup where Z_H is 0, and the quotient check below
    // would prove nothing.
    if (zeta.exp_power_of_2(degree_bits) == FE::one()) return platform::fail("Opening point is in the subgroup.");
    const auto fri_openings = openings.to_fri_openings();
    // Every opened value, batch 0 then batch 1, is absorbed before the FRI challenges are derived.
    for (const auto& batch : fri_openings.batches) challenger.observe_extension_elements(batch.values);
    const auto& fri_proof = proof.opening_proof;
    const auto fri_challenges = trovek::fri::proof::fri_challenges(
        challenger, fri_proof.commit_phase_merkle_caps, fri_proof.final_poly, fri_proof.pow_witness, degree_bits,
        config.fri_config);
    if (challenges_out != nullptr) {
        *challenges_out = {lookup_challenges.value_or(std::vector<F>{}), first_alphas, alphas, zeta, fri_challenges};
    }

    // Constraints at zeta against the quotient chunks: sum_j chunk_j(zeta) zeta^(n j).
    vanishing_poly::PointOpenings at_zeta{openings.local_values, openings.next_values, std::nullopt, std::nullopt};
    // Aux openings are filled in only with lookups, matching num_aux.
    if (lookups_used) {
        at_zeta.aux_values = *openings.aux_values;
        at_zeta.aux_next_values = *openings.aux_next_values;
    }
    const auto vanishing = vanishing_poly::eval_vanishing_poly_at_point(
        stark, at_zeta, proof_with_pis.public_inputs, lookups, challenges, alphas, degree_bits, zeta, num_aux);
    const FE zeta_n = zeta.exp_power_of_2(degree_bits);
    // Z_H(zeta) = zeta^n - 1, where n = 2^degree_bits.
    const FE z_h = zeta_n - FE::one();
    for (std::size_t c = 0; c < num_challenges; ++c) {
        FE q = FE::zero();
        // Horner evaluation from the highest chunk of challenge c, whose chunks sit at c*qdf ..
        // c*qdf+qdf-1. With qdf 2 this gives q = chunk0 + zeta_n * chunk1.
        for (std::size_t j = qdf; j-- > 0;) q = q * zeta_n + (*openings.quotient_values)[c * qdf + j];
        // For each challenge, the combined constraints must equal Z_H(zeta) times the reassembled
        // quotient.
        if (vanishing[c] != z_h * q) return platform::fail("Mismatch between evaluation and opening of quotient polynomial");
    }

    // Preprocessed columns: the openings must be the recomputed values.
    if (expected_preprocessed.size() != config.preprocessed_columns.size()) return platform::fail("preprocessed count");
    // Evaluates the expected columns at zeta and at the next-row point.
    const auto [pre_zeta, pre_next] = verifier::eval_columns_at_zeta_and_next(expected_preprocessed, zeta, degree_bits);
    for (std::size_t k = 0; k < config.preprocessed_columns.size(); ++k) {
        const std::size_t col = config.preprocessed_columns[k];
        // An index past COLUMNS fails here instead of reading outside the openings.
        if (col >= COLUMNS || openings.local_values[col] != pre_zeta[k] || openings.next_values[col] != pre_next[k]) {
            return platform::fail("Preprocessed column openings do not match");
        }
    }

    // FRI.
    const F g = F::root_of_unity(degree_bits);
    const auto instance = stark::fri_instance(stark, zeta, g, 0, 0, config);
    // Caps go in oracle order: trace, aux if present, then quotient.
    std::vector<trovek::hash::merkle_tree::MerkleCap<H>> caps = {proof.trace_cap};
    if (proof.aux_cap) caps.push_back(*proof.aux_cap);
    caps.push_back(*proof.quotient_cap);
    // Any FRI failure is returned as this function's error.
    TRY(trovek::fri::verifier::verify_fri_proof<H>(instance, fri_openings, fri_challenges, caps, fri_proof,
                                                   config.fri_params(degree_bits)));
    return zeta;
}

}  // namespace vindra::testing
