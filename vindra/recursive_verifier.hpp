// The in-circuit verifier of a STARK proof: the proof's targets
// (add_virtual_stark_proof_with_pis), their witness from a native proof
// (set_stark_proof_with_pis_target), the binding of the preprocessed
// columns' openings to values the outer verifier supplies, and the check
// itself (verify_stark_proof_circuit): the transcript, the constraints at
// zeta against the quotient chunks, and the FRI check of every opening.
//
// The recursion circuit is rebuilt on demand by replaying these builder
// calls, so their order and operands are part of its verifier data. A proof
// that does not verify is not a failure here: it leaves the circuit's
// witness unsatisfiable. Every failure while building is an internal
// failure (Panic); none occurs with targets made by
// add_virtual_stark_proof_with_pis for the same STARK and configuration.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/error.hpp"
#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/gadgets/recursive_challenger.hpp"
#include "trovek/gadgets/reducing_factor_target.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/recursion/fri_targets.hpp"
#include "trovek/recursion/fri_verifier.hpp"
#include "trovek/util/level.hpp"
#include "vindra/config.hpp"
#include "vindra/get_challenges.hpp"
#include "vindra/proof.hpp"
#include "vindra/proof_target.hpp"
#include "vindra/stark.hpp"
#include "vindra/stark_circuit.hpp"
#include "vindra/vanishing_poly_circuit.hpp"

namespace vindra::recursive_verifier {

using proof::StarkOpeningSetTarget;
using proof::StarkProofTarget;
using proof::StarkProofWithPublicInputsTarget;
using trovek::field::GoldilocksField;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;

// Made by the caller, whose targets are also public inputs of its circuit.
struct PreprocessedDataTarget {
    std::vector<Target> preprocessed_digest;      // 4 targets, absorbed after the public inputs; empty: none
    std::vector<ExtensionTarget> evals_at_zeta;   // one per preprocessed column, in configuration order
    std::vector<ExtensionTarget> evals_at_g_zeta;
};

// Virtual targets for a proof of 2^degree_bits rows, in this order: the
// auxiliary cap (when the STARK uses lookups), the quotient cap, the trace
// cap; local and next values; auxiliary and auxiliary-next values
// (num_lookup_helper_columns + num_ctl_zs each, with lookups); the quotient
// values; the FRI proof; the degree bits; the public inputs.
template <stark::Stark S>
StarkProofWithPublicInputsTarget add_virtual_stark_proof_with_pis(CircuitBuilder& builder, const S& stark,
                                                                  const config::StarkConfig& config,
                                                                  std::size_t degree_bits, std::size_t num_ctl_zs) {
    const auto params = config.fri_params(degree_bits);
    const std::size_t cap_height = params.config.cap_height;
    const bool lookups = stark::uses_lookups(stark);
    const std::size_t num_aux = lookups ? stark::num_lookup_helper_columns(stark, config) + num_ctl_zs : 0;
    const std::size_t num_quotient = stark::quotient_degree_factor(stark) * config.num_challenges;
    std::vector<std::size_t> leaf_counts = {S::COLUMNS};
    if (lookups) leaf_counts.push_back(num_aux);
    leaf_counts.push_back(num_quotient);

    StarkProofWithPublicInputsTarget out;
    StarkProofTarget& p = out.proof;
    if (lookups) p.aux_cap = trovek::recursion::add_virtual_cap(builder, cap_height);
    p.quotient_cap = trovek::recursion::add_virtual_cap(builder, cap_height);
    p.trace_cap = trovek::recursion::add_virtual_cap(builder, cap_height);
    p.openings.local_values = builder.add_virtual_extension_targets(S::COLUMNS);
    p.openings.next_values = builder.add_virtual_extension_targets(S::COLUMNS);
    if (lookups) {
        p.openings.aux_values = builder.add_virtual_extension_targets(num_aux);
        p.openings.aux_next_values = builder.add_virtual_extension_targets(num_aux);
    }
    p.openings.quotient_values = builder.add_virtual_extension_targets(num_quotient);
    p.opening_proof = trovek::recursion::add_virtual_fri_proof(builder, leaf_counts, params);
    p.degree_bits = builder.add_virtual_target();
    out.public_inputs = builder.add_virtual_targets(S::PUBLIC_INPUTS);
    return out;
}

// Fills the targets from a native proof: public inputs, degree bits, trace
// cap, quotient cap, openings, auxiliary cap, FRI proof; the first error (a
// target set twice with different values, or a FRI proof of another shape)
// is returned and nothing after it is set. Public-input lists of different
// lengths are an internal failure.
platform::Status set_stark_proof_with_pis_target(
    trovek::iop::witness::PartialWitness& witness, const StarkProofWithPublicInputsTarget& targets,
    const proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>& proof,
    std::size_t degree_bits);

template <class C>
platform::Status set_stark_proof_with_pis_target(trovek::iop::witness::PartialWitness& witness,
                                                 const StarkProofWithPublicInputsTarget& targets,
                                                 const proof::StarkProofWithPublicInputs<C>& proof,
                                                 std::size_t degree_bits) {
    static_assert(std::is_same_v<C, trovek::plonk::config::PoseidonGoldilocksConfig>,
                  "STARK proofs are verified in circuit with the Poseidon configuration only");
    return set_stark_proof_with_pis_target(witness, targets, proof, degree_bits);
}

// Ties the openings of the preprocessed columns at zeta and g zeta to the
// caller's values, limb by limb. Counts that differ from the column list are
// the failures "evals_at_zeta length must match preprocessed_columns count"
// and "evals_at_g_zeta length must match preprocessed_columns count".
void connect_preprocessed_evals_to_stark_openings(CircuitBuilder& builder,
                                                  std::span<const std::size_t> preprocessed_columns,
                                                  const PreprocessedDataTarget& data,
                                                  const StarkOpeningSetTarget& openings);

namespace detail {
// The degree the targets were made for: the first query round's first
// Merkle path length + cap_height - rate_bits.
std::size_t supported_degree_bits(const StarkProofTarget& proof, const config::StarkConfig& config);
// Z_H(zeta) * (q_0 + zeta^n q_1 + ...) for each chunk of quotient values,
// connected to the vanishing value of its alpha.
void check_quotient_chunks(CircuitBuilder& builder, std::span<const ExtensionTarget> vanishing,
                           std::span<const ExtensionTarget> quotient_values, std::size_t quotient_degree_factor,
                           ExtensionTarget zeta_n, ExtensionTarget z_h);
}  // namespace detail

// Adds the whole verification of `proof` and returns the in-circuit zeta.
// With min_degree_bits the FRI check accepts every degree from it up to the
// targets' (never used by this system's recursion).
template <stark::Stark S>
ExtensionTarget verify_stark_proof_circuit(CircuitBuilder& builder, const S& stark,
                                           const StarkProofWithPublicInputsTarget& proof_with_pis,
                                           const config::StarkConfig& config,
                                           std::optional<std::size_t> min_degree_bits,
                                           const std::optional<PreprocessedDataTarget>& preprocessed) {
    const GoldilocksField one_f = GoldilocksField::one();
    const GoldilocksField neg_one = GoldilocksField::neg_one();
    const StarkProofTarget& proof = proof_with_pis.proof;
    const StarkOpeningSetTarget& openings = proof.openings;

    // 1. The degree the targets support.
    const std::size_t max_degree_bits = detail::supported_degree_bits(proof, config);
    // 2. Preprocessed columns.
    if (preprocessed) {
        connect_preprocessed_evals_to_stark_openings(builder, config.preprocessed_columns, *preprocessed, openings);
    }
    // 3 to 7. Challenges.
    get_challenges::RecursiveChallenger challenger(builder);
    builder.push_context("compute challenges", trovek::util::Level::Debug);
    challenger.observe_elements(proof_with_pis.public_inputs);
    std::optional<std::vector<Target>> digest;
    if (preprocessed && !preprocessed->preprocessed_digest.empty()) digest = preprocessed->preprocessed_digest;
    const auto challenges = get_challenges::get_challenges_target(
        builder, stark, proof_with_pis.public_inputs, challenger, std::nullopt, proof.trace_cap, digest, proof.aux_cap,
        proof.quotient_cap, openings, proof.opening_proof.commit_phase_merkle_caps, proof.opening_proof.final_poly,
        proof.opening_proof.pow_witness, max_degree_bits, proof.degree_bits, config);
    builder.pop_context();

    // 8. The lookup data must match the STARK.
    const bool lookups = stark::uses_lookups(stark);
    if (proof.aux_cap.has_value() != lookups || openings.aux_values.has_value() != lookups ||
        openings.aux_next_values.has_value() != lookups || challenges.lookup_challenge_set.has_value() != lookups) {
        platform::panic("Lookups data doesn't match with STARK configuration.");
    }

    // 9 to 15. The trace length from the degree bits: n, zeta^n, Z_H(zeta), g.
    builder.one_extension();
    const Target two = builder.constant(GoldilocksField(2));
    builder.inverse(proof.degree_bits);  // only constrains the degree bits to be non-zero
    const Target n = builder.exp(two, proof.degree_bits, max_degree_bits + 1);
    const auto n_bits = builder.split_le(n, max_degree_bits + 1);
    const ExtensionTarget zeta = challenges.stark_zeta;
    const ExtensionTarget zeta_n = builder.exp_extension_from_bits(zeta, n_bits);
    const ExtensionTarget one = builder.one_extension();
    const ExtensionTarget z_h = builder.arithmetic_extension(one_f, neg_one, one, zeta_n, one);
    const Target c32 = builder.constant(GoldilocksField(32));
    const Target t = builder.arithmetic(one_f, neg_one, c32, builder.one(), proof.degree_bits);
    const Target s = builder.exp(two, t, 32);
    const Target root = builder.constant(GoldilocksField(vanishing_poly::TWO_ADIC_ROOT));
    const Target g = builder.exp(root, s, 32);

    // 16, 17. The constraints at zeta.
    const std::size_t num_lookup_columns = stark::num_lookup_helper_columns(stark, config);
    std::optional<std::vector<Target>> lookup_challenges;
    if (lookups) {
        lookup_challenges.emplace();
        for (const auto& c : *challenges.lookup_challenge_set) lookup_challenges->push_back(c.beta);
    }
    const auto vanishing = vanishing_poly::compute_eval_vanishing_poly_circuit(
        builder, stark, openings, lookup_challenges, proof_with_pis.public_inputs, challenges.stark_alphas, zeta,
        max_degree_bits, proof.degree_bits, num_lookup_columns);

    // 18. Against the quotient chunks.
    if (openings.quotient_values) {
        detail::check_quotient_chunks(builder, vanishing, *openings.quotient_values,
                                      stark::quotient_degree_factor(stark), zeta_n, z_h);
    }

    // 19 to 24. FRI over every oracle.
    std::vector<trovek::hash::merkle_tree::MerkleCapTarget> caps = {proof.trace_cap};
    if (proof.aux_cap) caps.push_back(*proof.aux_cap);
    if (proof.quotient_cap) caps.push_back(*proof.quotient_cap);
    const auto instance = stark::fri_instance_target(stark, builder, zeta, g, 0,
                                                     openings.ctl_zs_first ? openings.ctl_zs_first->size() : 0, config);
    const auto params = config.fri_params(max_degree_bits);
    const Target n_minus_one = builder.arithmetic(one_f, neg_one, n, builder.one(), builder.one());
    const auto degree_mask_bits = builder.split_le(n_minus_one, max_degree_bits);  // forces n - 1 < 2^D
    const auto fri_openings = openings.to_fri_openings();
    if (!min_degree_bits) {
        trovek::recursion::verify_fri_proof(builder, instance, fri_openings, challenges.fri_challenges, caps,
                                            proof.opening_proof, params);
    } else {
        trovek::recursion::verify_fri_proof_with_multiple_degree_bits(
            builder, instance, fri_openings, challenges.fri_challenges, caps, proof.opening_proof, params,
            proof.degree_bits, degree_mask_bits, *min_degree_bits);
    }
    return zeta;
}

}  // namespace vindra::recursive_verifier
