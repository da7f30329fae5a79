/*
 * Fills a recursion circuit's proof targets from a native proof and adds the circuit-side checks
 * that use them. The preprocessed column evaluations are connected to the opened trace values. The
 * trace degree is recovered from the length of the FRI Merkle paths. Each group of quotient
 * chunks, times Z_H, is tied to its vanishing value. A length mismatch that breaks the circuit's
 * shape is a panic in assertion form, while a failure to set the witness is passed up as a Status
 * through TRY.
 */
#include "vindra/recursive_verifier.hpp"

#include <algorithm>

#include "trovek/fri/witness_util.hpp"
#include "vindra/lookup.hpp"

namespace vindra::recursive_verifier {

namespace {

// Panics with the message and both counts when they differ; used where a mismatch means the data
// and the circuit were built for different column sets.
void check_count(std::size_t left, std::size_t right, const char* message) {
    if (left != right) {
        platform::panicf("assertion `left == right` failed: {}\n  left: {}\n right: {}", message, left, right);
    }
}

}  // namespace

platform::Status set_stark_proof_with_pis_target(
    trovek::iop::witness::PartialWitness& witness, const StarkProofWithPublicInputsTarget& targets,
    const proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>& proof,
    std::size_t degree_bits) {
    const auto& t = targets.proof;
    const auto& p = proof.proof;
    // 1, 2. Public inputs and the degree bits.
    if (targets.public_inputs.size() != proof.public_inputs.size()) {
        platform::panicf("assertion `left == right` failed\n  left: {}\n right: {}", targets.public_inputs.size(),
                         proof.public_inputs.size());
    }
    for (std::size_t i = 0; i < targets.public_inputs.size(); ++i) {
        TRY(witness.set_target(targets.public_inputs[i], proof.public_inputs[i]));
    }
    // degree_bits comes from the argument, not from the proof, and goes into the witness. One
    // circuit serves every degree up to the size it was built for.
    TRY(witness.set_target(t.degree_bits, GoldilocksField(degree_bits)));
    // 3, 4. Trace and quotient caps, over the shorter list.
    const auto set_cap = [&](const trovek::hash::merkle_tree::MerkleCapTarget& ct, const auto& cap) -> platform::Status {
        // Only the first min(target, proof) hashes are set; when the target cap is longer, its
        // remaining hashes are left unset here.
        const std::size_t n = std::min(ct.hashes.size(), cap.hashes.size());
        for (std::size_t i = 0; i < n; ++i) TRY(witness.set_hash_target(ct.hashes[i], cap.hashes[i]));
        return {};
    };
    TRY(set_cap(t.trace_cap, p.trace_cap));
    // The quotient cap is set only when both sides have one; if either is absent, the step is
    // skipped without an error.
    if (t.quotient_cap && p.quotient_cap) TRY(set_cap(*t.quotient_cap, *p.quotient_cap));
    // 5. Openings, as FRI batches.
    TRY(trovek::fri::witness_util::set_fri_openings(witness, t.openings.to_fri_openings(), p.openings.to_fri_openings()));
    // 6, 7. Auxiliary cap and the FRI proof.
    if (t.aux_cap && p.aux_cap) TRY(witness.set_cap_target(*t.aux_cap, *p.aux_cap));
    TRY(trovek::fri::witness_util::set_fri_proof_target(witness, t.opening_proof, p.opening_proof));
    return {};
}

void connect_preprocessed_evals_to_stark_openings(CircuitBuilder& builder,
                                                  std::span<const std::size_t> preprocessed_columns,
                                                  const PreprocessedDataTarget& data,
                                                  const StarkOpeningSetTarget& openings) {
    check_count(data.evals_at_zeta.size(), preprocessed_columns.size(),
                "evals_at_zeta length must match preprocessed_columns count");
    check_count(data.evals_at_g_zeta.size(), preprocessed_columns.size(),
                "evals_at_g_zeta length must match preprocessed_columns count");
    const std::span<const ExtensionTarget> local(openings.local_values);
    const std::span<const ExtensionTarget> next(openings.next_values);
    for (std::size_t i = 0; i < preprocessed_columns.size(); ++i) {
        const std::size_t c = preprocessed_columns[i];
        // Preprocessed column c links to opening c; both limbs are connected, so the circuit
        // enforces equality of the full extension value.
        const ExtensionTarget& at_zeta = lookup::detail::at(local, c);
        builder.connect(data.evals_at_zeta[i].limbs[0], at_zeta.limbs[0]);
        builder.connect(data.evals_at_zeta[i].limbs[1], at_zeta.limbs[1]);
        const ExtensionTarget& at_next = lookup::detail::at(next, c);
        builder.connect(data.evals_at_g_zeta[i].limbs[0], at_next.limbs[0]);
        builder.connect(data.evals_at_g_zeta[i].limbs[1], at_next.limbs[1]);
    }
}

namespace detail {

std::size_t supported_degree_bits(const StarkProofTarget& proof, const config::StarkConfig& config) {
    const auto& rounds = proof.opening_proof.query_round_proofs;
    // An empty FRI proof, with no query rounds or no initial oracles, panics as an out-of-bounds
    // index instead of reading element 0.
    if (rounds.empty()) lookup::detail::index_out_of_bounds(0, 0);
    const auto& oracles = rounds[0].initial_trees_proof.evals_proofs;
    if (oracles.empty()) lookup::detail::index_out_of_bounds(0, 0);
    // A path runs from an LDE leaf to the cap, so siblings = degree_bits + rate_bits - cap_height.
    // For example, 19 siblings with cap 4 and rate 3 give 19 + 4 - 3 = 20.
    return oracles[0].second.siblings.size() + config.fri_config.cap_height - config.fri_config.rate_bits;
}

void check_quotient_chunks(CircuitBuilder& builder, std::span<const ExtensionTarget> vanishing,
                           std::span<const ExtensionTarget> quotient_values, std::size_t quotient_degree_factor,
                           ExtensionTarget zeta_n, ExtensionTarget z_h) {
    trovek::gadgets::reducing::ReducingFactorTarget factor(zeta_n);
    std::size_t i = 0;
    // Group i holds quotient values [i * factor, i * factor + factor) and is paired with
    // vanishing[i]. For example, 4 values with factor 2 form two groups checked against
    // vanishing[0] and vanishing[1]. A short last group uses only the values that remain.
    for (std::size_t start = 0; start < quotient_values.size(); start += quotient_degree_factor, ++i) {
        const std::size_t len = std::min(quotient_degree_factor, quotient_values.size() - start);
        const ExtensionTarget r = factor.reduce(quotient_values.subspan(start, len), builder);
        const ExtensionTarget zero = builder.zero_extension();
        // arithmetic_extension(1, 0, z_h, r, zero) gives z_h * r; its connection to the vanishing
        // value states Z_H(zeta) * quotient(zeta) = vanishing(zeta).
        const ExtensionTarget m =
            builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), z_h, r, zero);
        const ExtensionTarget& v = lookup::detail::at(vanishing, i);
        builder.connect(v.limbs[0], m.limbs[0]);
        builder.connect(v.limbs[1], m.limbs[1]);
    }
}

}  // namespace detail

}  // namespace vindra::recursive_verifier
