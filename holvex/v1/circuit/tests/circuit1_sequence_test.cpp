// Circuit 1 of version 1 is built through the framework's in-circuit STARK
// verifier. Version 1 defines it as its own list of builder calls, so the
// list is written out here step by step from the framework's lower pieces
// (challenges, constraints at zeta, FRI) and both circuits must come out
// identical: same constants-and-sigmas cap, digest and common data. Any
// reordered, missing or extra call (the unused split of n - 1, say) changes
// the digest.
#include <gtest/gtest.h>

#include <optional>

#include "holvex/circuit/recursion_chain.hpp"
#include "holvex/v1/circuit/lumra_circuit.hpp"
#include "holvex/v1/circuit/lumra_recursion_version.hpp"
#include "trovek/gadgets/reducing_factor_target.hpp"
#include "trovek/plonk/build.hpp"
#include "trovek/recursion/fri_verifier.hpp"
#include "trovek/util/level.hpp"
#include "vindra/get_challenges.hpp"
#include "vindra/recursive_verifier.hpp"
#include "vindra/stark_circuit.hpp"
#include "vindra/vanishing_poly_circuit.hpp"

namespace holvex::v1::circuit::lumra_circuit {
namespace {

namespace chain = holvex::circuit::circuit_utils;
namespace rv = vindra::recursive_verifier;
using F = trovek::field::GoldilocksField;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;
using Poseidon = trovek::plonk::config::PoseidonGoldilocksConfig;

// Steps 3 to 23 of version 1's circuit 1, one builder call per line.
void build_step_by_step(CircuitBuilder& builder, const vindra::config::StarkConfig& config, std::size_t degree_bits) {
    const F one_f = F::one(), neg_one = F::neg_one();
    const lumra_stark::LumraStark stark{};
    // 3. The STARK proof targets.
    const auto pwp = rv::add_virtual_stark_proof_with_pis(builder, stark, config, degree_bits, 0);
    const auto& proof = pwp.proof;
    const auto& openings = proof.openings;
    // 4. The STARK's public inputs re-exposed.
    for (const Target inner : pwp.public_inputs) builder.connect(inner, builder.add_virtual_public_inputs(1)[0]);
    // 5 to 7. Commitment, zeta, evaluations at zeta and at g zeta.
    rv::PreprocessedDataTarget data;
    const auto digest = builder.add_virtual_public_input_arr<4>();
    data.preprocessed_digest.assign(digest.begin(), digest.end());
    const ExtensionTarget zeta_public = builder.add_virtual_extension_target();
    builder.register_public_inputs(zeta_public.limbs);
    for (auto* evals : {&data.evals_at_zeta, &data.evals_at_g_zeta}) {
        for (int i = 0; i < 4; ++i) {
            evals->push_back(builder.add_virtual_extension_target());
            builder.register_public_inputs(evals->back().limbs);
        }
    }
    // 8. The degree the targets support.
    const std::size_t max_degree_bits = config.fri_config.cap_height +
                                        proof.opening_proof.query_round_proofs[0].initial_trees_proof.evals_proofs[0]
                                            .second.siblings.size() -
                                        config.fri_config.rate_bits;
    ASSERT_EQ(max_degree_bits, degree_bits);
    // 9. Preprocessed openings tied to the public evaluations.
    const std::vector<std::size_t> columns = {11, 61, 89, 1187};
    rv::connect_preprocessed_evals_to_stark_openings(builder, columns, data, openings);
    // 10, 11. Challenger of twelve zeros; the challenges.
    trovek::gadgets::recursive_challenger::RecursiveChallenger challenger(builder);
    builder.push_context("compute challenges", trovek::util::Level::Debug);
    challenger.observe_elements(pwp.public_inputs);
    const auto challenges = vindra::get_challenges::get_challenges_target(
        builder, stark, pwp.public_inputs, challenger, std::nullopt, proof.trace_cap, data.preprocessed_digest,
        proof.aux_cap, proof.quotient_cap, openings, proof.opening_proof.commit_phase_merkle_caps,
        proof.opening_proof.final_poly, proof.opening_proof.pow_witness, max_degree_bits, proof.degree_bits, config);
    builder.pop_context();
    // 12. Lookup shape.
    ASSERT_TRUE(proof.aux_cap && openings.aux_values && openings.aux_next_values && challenges.lookup_challenge_set);
    // 13 to 17. zero, one, two; degree bits non-zero; n, zeta^n, Z_H(zeta), g.
    builder.constant(F::zero());
    const ExtensionTarget one = builder.one_extension();
    const Target two = builder.constant(F(2));
    builder.inverse(proof.degree_bits);
    const Target degree = builder.exp(two, proof.degree_bits, max_degree_bits + 1);
    const auto degree_bits_split = builder.split_le(degree, max_degree_bits + 1);
    const ExtensionTarget zeta = challenges.stark_zeta;
    const ExtensionTarget zeta_pow_deg = builder.exp_extension_from_bits(zeta, degree_bits_split);
    const ExtensionTarget z_h = builder.arithmetic_extension(one_f, neg_one, one, zeta_pow_deg, one);
    const Target s = builder.arithmetic(one_f, neg_one, builder.constant(F(32)), builder.constant(F(1)), proof.degree_bits);
    const Target e = builder.exp(two, s, 32);
    const Target g = builder.exp(builder.constant(F(0x64fdd1a46201e246ull)), e, 32);
    // 18. The constraints at zeta.
    std::vector<Target> betas;
    for (const auto& c : *challenges.lookup_challenge_set) betas.push_back(c.beta);
    const auto vanishing = vindra::vanishing_poly::compute_eval_vanishing_poly_circuit(
        builder, stark, openings, betas, pwp.public_inputs, challenges.stark_alphas, zeta, max_degree_bits,
        proof.degree_bits, vindra::stark::num_lookup_helper_columns(stark, config));
    // 19. Quotient pairs.
    trovek::gadgets::reducing::ReducingFactorTarget factor(zeta_pow_deg);
    const auto& quotient = *openings.quotient_values;
    ASSERT_EQ(quotient.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        const ExtensionTarget recombined = factor.reduce(std::span(quotient).subspan(2 * i, 2), builder);
        const ExtensionTarget computed =
            builder.arithmetic_extension(one_f, F::zero(), z_h, recombined, builder.zero_extension());
        builder.connect(vanishing[i][0], computed[0]);
        builder.connect(vanishing[i][1], computed[1]);
    }
    // 20. Caps, FRI instance, parameters.
    const std::vector<trovek::hash::merkle_tree::MerkleCapTarget> caps = {proof.trace_cap, *proof.aux_cap,
                                                                          *proof.quotient_cap};
    const auto instance = vindra::stark::fri_instance_target(stark, builder, zeta, g, 0, 0, config);
    const auto fri_params = config.fri_params(max_degree_bits);
    // 21. The unused split of n - 1.
    const Target degree_minus_one = builder.arithmetic(one_f, neg_one, degree, builder.constant(F(1)), builder.constant(F(1)));
    builder.split_le(degree_minus_one, max_degree_bits);
    // 22. FRI.
    trovek::recursion::verify_fri_proof(builder, instance, openings.to_fri_openings(), challenges.fri_challenges, caps,
                                        proof.opening_proof, fri_params);
    // 23. Zeta tied to its public inputs.
    builder.connect(zeta_public[0], zeta[0]);
    builder.connect(zeta_public[1], zeta[1]);
}

TEST(V1FirstCircuit, SameCircuitAsTheStepList) {
    const auto params = LumraCircuitParams::for_prover(13);
    const auto config = chain::stark_config(params, LumraRecursionVersion::preprocessed_columns());

    CircuitBuilder framework(chain::first_circuit_config(params));
    ASSERT_TRUE(LumraRecursionVersion::build_first_circuit(framework, config, 13).has_value());
    const auto a = trovek::plonk::build::build_with_options<Poseidon>(std::move(framework), true);

    CircuitBuilder steps(chain::first_circuit_config(params));
    build_step_by_step(steps, config, 13);
    const auto b = trovek::plonk::build::build_with_options<Poseidon>(std::move(steps), true);

    EXPECT_EQ(a.common.num_public_inputs, CIRCUIT1_PUBLIC_INPUTS);
    EXPECT_EQ(a.prover_only.public_input_targets.size(), CIRCUIT1_PUBLIC_INPUTS);
    EXPECT_EQ(a.verifier_only, b.verifier_only);
    EXPECT_TRUE(a.common == b.common);
}

}  // namespace
}  // namespace holvex::v1::circuit::lumra_circuit
