/*
 * Builds, inside a recursive circuit, virtual targets shaped like a FRI proof and the FRI part of
 * the in-circuit transcript. add_virtual_fri_proof drives the allocation: commit-phase caps first,
 * then each query round through add_virtual_fri_query (initial-oracle leaves and paths, then one
 * evaluation coset and path per reduction step), then the final polynomial and the proof-of-work
 * witness. Because virtual targets are numbered in creation order, changing this order changes the
 * circuit. observe_fri_params_target and fri_challenges must be fed to the same challenger in
 * transcript order, since each challenge depends on every earlier observation.
 * get_fri_instance_target describes which openings the proof binds, at zeta and at the next-row
 * point.
 */
#include "trovek/recursion/fri_targets.hpp"

#include "platform/panic.hpp"

namespace trovek::recursion {

using field::GoldilocksField;
using fri::proof::FriQueryStepTarget;
using hash::merkle_proofs::MerkleProofTarget;
using hash::merkle_tree::MerkleCapTarget;

namespace {

// Fills a path of len sibling digests, one per tree level between the leaf and the cap; len may be
// zero when the cap already holds every leaf.
MerkleProofTarget add_virtual_merkle_proof(CircuitBuilder& builder, std::size_t len) {
    MerkleProofTarget p;
    p.siblings.reserve(len);
    for (std::size_t i = 0; i < len; ++i) p.siblings.push_back(builder.add_virtual_hash());
    return p;
}

}  // namespace

MerkleCapTarget add_virtual_cap(CircuitBuilder& builder, std::size_t cap_height) {
    MerkleCapTarget c;
    // The cap holds every node at height cap_height from the top, e.g. cap_height 4 gives 16
    // digests.
    const std::size_t n = std::size_t{1} << cap_height;
    c.hashes.reserve(n);
    for (std::size_t i = 0; i < n; ++i) c.hashes.push_back(builder.add_virtual_hash());
    return c;
}

FriInitialTreeProofTarget add_virtual_fri_initial_trees_proof(CircuitBuilder& builder,
                                                              std::span<const std::size_t> leaf_counts,
                                                              std::size_t initial_merkle_proof_len) {
    FriInitialTreeProofTarget t;
    t.evals_proofs.reserve(leaf_counts.size());
    // One (leaf, path) pair per oracle, in leaf_counts order; every path gets the same length
    // because all initial oracles are committed over the same LDE domain.
    for (const std::size_t count : leaf_counts) {
        auto leaf = builder.add_virtual_targets(count);
        auto path = add_virtual_merkle_proof(builder, initial_merkle_proof_len);
        t.evals_proofs.emplace_back(std::move(leaf), std::move(path));
    }
    return t;
}

FriQueryRoundTarget add_virtual_fri_query(CircuitBuilder& builder, std::span<const std::size_t> leaf_counts,
                                          const FriParams& params) {
    const std::size_t cap_height = params.config.cap_height;
    if (params.lde_bits() < cap_height) platform::panic("assertion failed: params.lde_bits() >= cap_height");
    // The cap replaces the top cap_height levels, so a path has lde_bits - cap_height siblings,
    // e.g. lde_bits 15 and cap_height 4 give 11.
    std::size_t merkle_proof_len = params.lde_bits() - cap_height;
    FriQueryRoundTarget round;
    round.initial_trees_proof = add_virtual_fri_initial_trees_proof(builder, leaf_counts, merkle_proof_len);
    for (const auto arity_bits : params.reduction_arity_bits) {
        if (merkle_proof_len < arity_bits) platform::panic("assertion failed: merkle_proof_len >= arity_bits");
        // Each fold divides the committed domain by 2^arity_bits, so the step's tree is shorter by
        // arity_bits levels before its path is allocated; with 11 and arities [4, 4] the step
        // paths get 7 and then 3 siblings.
        merkle_proof_len -= arity_bits;
        FriQueryStepTarget step;
        // The step opens the whole coset of 2^arity_bits points that fold into one, each an
        // extension element.
        step.evals = builder.add_virtual_extension_targets(std::size_t{1} << arity_bits);
        step.merkle_proof = add_virtual_merkle_proof(builder, merkle_proof_len);
        round.steps.push_back(std::move(step));
    }
    return round;
}

FriProofTarget add_virtual_fri_proof(CircuitBuilder& builder, std::span<const std::size_t> leaf_counts,
                                     const FriParams& params) {
    FriProofTarget p;
    // One commit-phase cap per reduction step, all at the configuration's cap height.
    for (std::size_t i = 0; i < params.reduction_arity_bits.size(); ++i) {
        p.commit_phase_merkle_caps.push_back(add_virtual_cap(builder, params.config.cap_height));
    }
    for (std::uint64_t r = 0; r < params.config.num_query_rounds; ++r) {
        p.query_round_proofs.push_back(add_virtual_fri_query(builder, leaf_counts, params));
    }
    p.final_poly = builder.add_virtual_extension_targets(params.final_poly_len());
    // Allocated last so it follows the final polynomial, matching the order in which
    // fri_challenges observes them.
    p.pow_witness = builder.add_virtual_target();
    return p;
}

void observe_fri_config_target(const FriConfig& config, CircuitBuilder& builder, RecursiveChallenger& challenger) {
    // Every value becomes a builder constant, so the transcript prefix is fixed by the circuit
    // rather than taken from the witness; reordering these calls changes every later challenge.
    challenger.observe_element(builder.constant(GoldilocksField(config.rate_bits)));
    challenger.observe_element(builder.constant(GoldilocksField(config.cap_height)));
    challenger.observe_element(builder.constant(GoldilocksField(config.proof_of_work_bits)));
    for (const auto& v : config.reduction_strategy.serialize()) challenger.observe_element(builder.constant(v));
    challenger.observe_element(builder.constant(GoldilocksField(config.num_query_rounds)));
}

void observe_fri_params_target(const FriParams& params, CircuitBuilder& builder, RecursiveChallenger& challenger) {
    observe_fri_config_target(params.config, builder, challenger);
    // hiding enters the transcript as 0 or 1.
    challenger.observe_element(builder.constant(GoldilocksField(params.hiding ? 1 : 0)));
    challenger.observe_element(builder.constant(GoldilocksField(params.degree_bits)));
    for (const auto a : params.reduction_arity_bits) challenger.observe_element(builder.constant(GoldilocksField(a)));
}

FriChallengesTarget fri_challenges(RecursiveChallenger& challenger, CircuitBuilder& builder,
                                   const std::vector<MerkleCapTarget>& commit_phase_merkle_caps,
                                   std::span<const ExtensionTarget> final_poly, Target pow_witness,
                                   const FriConfig& config) {
    FriChallengesTarget c;
    // alpha is drawn before any commit-phase cap is observed, so it depends only on what the
    // challenger has seen up to this point.
    c.fri_alpha = challenger.get_extension_challenge(builder);
    for (const auto& cap : commit_phase_merkle_caps) {
        challenger.observe_cap(cap);
        // Each beta is drawn right after its own cap, so beta i depends on caps 0 through i.
        c.fri_betas.push_back(challenger.get_extension_challenge(builder));
    }
    challenger.observe_extension_elements(final_poly);
    challenger.observe_element(pow_witness);
    // The final polynomial and pow_witness are both observed before the response is drawn, binding
    // the response to them.
    c.fri_pow_response = challenger.get_challenge(builder);
    // The number of indices comes from the configuration, not from how many query rounds the proof
    // carries.
    c.fri_query_indices = challenger.get_n_challenges(builder, config.num_query_rounds);
    return c;
}

fri::structure::FriInstanceInfoTarget get_fri_instance_target(const plonk::circuit_data::CommonCircuitData& common,
                                                              CircuitBuilder& builder, ExtensionTarget zeta) {
    // g generates the subgroup of size 2^degree_bits, so g times zeta is the point of the next
    // row.
    const GoldilocksField g = GoldilocksField::root_of_unity(common.degree_bits());
    const ExtensionTarget g_ext = builder.constant_extension(field::QuadraticExtension(g));
    const ExtensionTarget zeta_next = builder.mul_extension(g_ext, zeta);
    fri::structure::FriInstanceInfoTarget out;
    out.oracles = common.fri_oracles();
    // The batch at zeta comes first; fri_combine_initial and from_os_and_alpha treat batch 0
    // specially when hiding, so the order of the two batches matters.
    out.batches.push_back({zeta, common.fri_all_polys()});
    out.batches.push_back({zeta_next, common.fri_next_batch_polys()});
    return out;
}

}  // namespace trovek::recursion
