// The circuit side of a FRI proof before it is checked: its targets and
// their allocation order, the FRI part of the in-circuit transcript, and
// the FRI instance of a PLONK proof in target form.
//
// Allocation order (it fixes the numbering of virtual targets, hence the
// circuit): every commit-phase cap, digest by digest; then per query round,
// per oracle its leaf then its siblings, per step its 2^a evaluations then
// its siblings; then the final polynomial's coefficients; pow_witness last.
//
// Shape mismatches in the parameters are internal failures (Panic); the
// proof's values are only targets here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/fri/config.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/gadgets/recursive_challenger.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/circuit_data.hpp"

namespace trovek::recursion {

using fri::FriConfig;
using fri::FriParams;
using fri::proof::FriChallengesTarget;
using fri::proof::FriInitialTreeProofTarget;
using fri::proof::FriProofTarget;
using fri::proof::FriQueryRoundTarget;
using gadgets::recursive_challenger::RecursiveChallenger;
using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;

// 2^cap_height fresh digests.
hash::merkle_tree::MerkleCapTarget add_virtual_cap(CircuitBuilder& builder, std::size_t cap_height);

// leaf_counts[j]: the leaf length of oracle j (salt included).
FriProofTarget add_virtual_fri_proof(CircuitBuilder& builder, std::span<const std::size_t> leaf_counts,
                                     const FriParams& params);
// "assertion failed: params.lde_bits() >= cap_height" and "assertion
// failed: merkle_proof_len >= arity_bits" when no Merkle path fits.
FriQueryRoundTarget add_virtual_fri_query(CircuitBuilder& builder, std::span<const std::size_t> leaf_counts,
                                          const FriParams& params);
FriInitialTreeProofTarget add_virtual_fri_initial_trees_proof(CircuitBuilder& builder,
                                                              std::span<const std::size_t> leaf_counts,
                                                              std::size_t initial_merkle_proof_len);

// The FRI transcript prefix, each value a builder constant, in the order of
// FriConfig::observe and FriParams::observe.
void observe_fri_config_target(const FriConfig& config, CircuitBuilder& builder, RecursiveChallenger& challenger);
void observe_fri_params_target(const FriParams& params, CircuitBuilder& builder, RecursiveChallenger& challenger);

// alpha; per cap the cap then beta; the final polynomial; pow_witness then
// the response; num_query_rounds indices (the count from the configuration).
FriChallengesTarget fri_challenges(RecursiveChallenger& challenger, CircuitBuilder& builder,
                                   const std::vector<hash::merkle_tree::MerkleCapTarget>& commit_phase_merkle_caps,
                                   std::span<const ExtensionTarget> final_poly, Target pow_witness,
                                   const FriConfig& config);

// Batches (zeta, every polynomial) and (g zeta, the next-row polynomials).
// degree_bits above 32: "assertion failed: n_log <= Self::TWO_ADICITY".
fri::structure::FriInstanceInfoTarget get_fri_instance_target(const plonk::circuit_data::CommonCircuitData& common,
                                                              CircuitBuilder& builder, ExtensionTarget zeta);

}  // namespace trovek::recursion
