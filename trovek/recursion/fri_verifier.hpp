// The in-circuit FRI verifier: the gates and copy constraints that check one
// FRI opening proof (of the Poseidon configuration) whose values are targets.
//
// Recursion circuits are rebuilt by replaying the same builder calls, so the
// order of every call below (which arithmetic operation, constant or gate,
// in which order) is part of the circuit: it decides the verifier data.
//
// A wrong proof is not a failure here: it leaves the circuit's witness
// unsatisfiable and the outer prover refuses it. Parameters that leave no
// room for the check (rate too large for the non-canonical index
// decomposition, degree beyond the field's two-adicity, too few wires) are
// internal failures (Panic) of the construction.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/fri/config.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/merkle_proofs.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::recursion {

using fri::FriConfig;
using fri::FriParams;
using fri::proof::FriChallengesTarget;
using fri::proof::FriInitialTreeProofTarget;
using fri::proof::FriProofTarget;
using fri::structure::FriInstanceInfoTarget;
using fri::structure::FriOpeningsTarget;
using hash::merkle_proofs::MerkleProofTarget;
using hash::merkle_tree::MerkleCapTarget;
using iop::ext_target::ExtensionTarget;
using iop::target::BoolTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;
using plonk::circuit_data::CircuitConfig;

// One alpha-reduced claimed value per opening batch (the masking
// polynomial's value left out of a hiding batch 0).
struct PrecomputedReducedOpeningsTarget {
    std::vector<ExtensionTarget> reduced_openings_at_point;

    static PrecomputedReducedOpeningsTarget from_os_and_alpha(const FriOpeningsTarget& openings,
                                                              ExtensionTarget alpha, bool hiding,
                                                              CircuitBuilder& builder);
};

// Whether `config` has the wires for the random-access and
// coset-interpolation gates of a fold of 2^max_arity_bits. Fails with "To
// efficiently perform FRI checks with an arity of 2^{}, at least {} wires
// are needed. Consider reducing arity." or the same with "routed wires".
void check_recursion_config(const CircuitConfig& config, std::size_t max_arity_bits);

// Adds the whole check of `proof` against `instance`, `openings` and the
// oracles' caps (one per oracle, oracle order).
void verify_fri_proof(CircuitBuilder& builder, const FriInstanceInfoTarget& instance,
                      const FriOpeningsTarget& openings, const FriChallengesTarget& challenges,
                      std::span<const MerkleCapTarget> oracle_caps, const FriProofTarget& proof,
                      const FriParams& params);

// The variable-degree form (no caller in this system): the targets have the
// shape of params.degree_bits and a proof of any degree d from
// min_degree_bits up is accepted, degree_bits_target holding d and
// degree_mask_bits the bits of 2^d - 1 (params.degree_bits of them). Folds
// of inactive steps check nothing, so a smaller proof padded with zeros
// (and transcribed with the same padding) verifies. With query rounds,
// rate_bits + min_degree_bits must exceed cap_height ("assertion failed:
// *log_n_range.start() > params.config.cap_height").
void verify_fri_proof_with_multiple_degree_bits(CircuitBuilder& builder, const FriInstanceInfoTarget& instance,
                                                const FriOpeningsTarget& openings,
                                                const FriChallengesTarget& challenges,
                                                std::span<const MerkleCapTarget> oracle_caps,
                                                const FriProofTarget& proof, const FriParams& params,
                                                Target degree_bits_target, std::span<const BoolTarget> degree_mask_bits,
                                                std::size_t min_degree_bits);

// The response needs proof_of_work_bits leading zeros: a decomposition into
// 64 - proof_of_work_bits bits.
void fri_verify_proof_of_work(CircuitBuilder& builder, Target fri_pow_response, const FriConfig& config);

// The batched quotient at query_x from one round's initial leaves.
ExtensionTarget fri_combine_initial(CircuitBuilder& builder, const FriInstanceInfoTarget& instance,
                                    const FriInitialTreeProofTarget& proof, ExtensionTarget alpha, Target query_x,
                                    const PrecomputedReducedOpeningsTarget& precomputed, const FriParams& params);

// The interpolant of `evals` (the coset of x, in stored order) at beta, by
// one coset-interpolation gate row.
ExtensionTarget compute_evaluation(CircuitBuilder& builder, Target x, std::span<const BoolTarget> within_bits,
                                   std::size_t arity_bits, std::span<const ExtensionTarget> evals,
                                   ExtensionTarget beta);

// Leaves of at most 4 targets are their own digest (zero-padded); each level
// is one Poseidon row that swaps its halves where the index bit is 1; the
// root is compared with the cap entry chosen by cap_index.
void verify_merkle_proof_to_cap_with_cap_index(CircuitBuilder& builder, std::vector<Target> leaf_data,
                                               std::span<const BoolTarget> index_bits, Target cap_index,
                                               const MerkleCapTarget& cap, const MerkleProofTarget& proof);

// As verify_merkle_proof_to_cap_with_cap_index for a path of any length in
// log_n_range (inclusive): the node after the proof's real length (selected
// by degree_offset among the last states) must equal the cap entry, checked
// only where condition is 1.
void verify_merkle_proof_to_cap_with_cap_indices(CircuitBuilder& builder, BoolTarget condition,
                                                 std::vector<Target> leaf_data, std::span<const BoolTarget> index_bits,
                                                 std::pair<std::size_t, std::size_t> log_n_range,
                                                 Target degree_offset, Target cap_index, const MerkleCapTarget& cap,
                                                 const MerkleProofTarget& proof);

// The leaf value of polynomial `polynomial_index` of oracle `oracle_index`,
// the 4 trailing salt values skipped when salted.
Target unsalted_eval(const FriInitialTreeProofTarget& proof, std::size_t oracle_index, std::size_t polynomial_index,
                     bool salted);

}  // namespace trovek::recursion
