// The Fiat-Shamir transcript of a STARK proof inside the recursion circuit,
// in the prover's order: (public inputs, observed by the caller), the
// preprocessed digest, the configuration, the trace cap, the lookup
// challenge pairs, the auxiliary cap, the first alphas, the
// transcript-binding step (the whole constraint system evaluated at dummy
// openings and a dummy point drawn from the transcript, its accumulators
// observed), the second alphas, the quotient cap, zeta, the openings and FRI.
// The binding step makes every later challenge depend on the constraint
// system itself, so prover and circuit agree only if both evaluate the same
// constraints.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/gadgets/recursive_challenger.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/recursion/fri_targets.hpp"
#include "vindra/config.hpp"
#include "vindra/config_circuit.hpp"
#include "vindra/cross_table_lookup_circuit.hpp"
#include "vindra/lookup.hpp"
#include "vindra/lookup_circuit.hpp"
#include "vindra/proof_target.hpp"
#include "vindra/stark.hpp"
#include "vindra/vanishing_poly_circuit.hpp"

namespace vindra::get_challenges {

using trovek::gadgets::recursive_challenger::RecursiveChallenger;
using trovek::hash::merkle_tree::MerkleCapTarget;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;

struct StarkProofChallengesTarget {
    ExtensionTarget stark_zeta;
    trovek::fri::proof::FriChallengesTarget fri_challenges;
    std::vector<Target> stark_alphas;
    std::optional<std::vector<lookup::GrandProductChallenge<Target>>> lookup_challenge_set;
};

// ceil((C + A) / 12) extension challenges, each expanded to 25 successive
// fourth powers, sliced into local (C), next (C), auxiliary (A) and
// auxiliary-next (the rest) values; no auxiliary lists when A = 0.
proof::StarkOpeningSetTarget get_dummy_polys_circuit(CircuitBuilder& builder, RecursiveChallenger& challenger,
                                                     std::size_t num_columns, std::size_t num_aux);

namespace detail {
// The cross-table records with their helper and Z values taken from the
// dummy auxiliary values after the first num_lookup_columns: every record's
// helpers in order, then every record's Z (next values at g x).
std::vector<cross_table_lookup::CtlCheckVarsTarget> dummy_ctl_vars(
    const std::vector<cross_table_lookup::CtlCheckVarsTarget>& vars, const proof::StarkOpeningSetTarget& dummy,
    std::size_t num_lookup_columns);
}  // namespace detail

// The proof's transcript after its public inputs (observed by the caller).
// A STARK that uses lookups with no challenge set drawn is an internal failure.
template <stark::Stark S>
StarkProofChallengesTarget get_challenges_target(
    CircuitBuilder& builder, const S& stark, std::span<const Target> public_inputs, RecursiveChallenger& challenger,
    const std::optional<std::vector<lookup::GrandProductChallenge<Target>>>& given_lookup_challenge_set,
    const std::optional<MerkleCapTarget>& trace_cap, const std::optional<std::vector<Target>>& preprocessed_digest,
    const std::optional<MerkleCapTarget>& aux_cap, const std::optional<MerkleCapTarget>& quotient_cap,
    const proof::StarkOpeningSetTarget& openings, const std::vector<MerkleCapTarget>& commit_phase_merkle_caps,
    std::span<const ExtensionTarget> final_poly, Target pow_witness, std::size_t max_degree_bits,
    Target degree_bits, const config::StarkConfig& config,
    const std::optional<std::vector<cross_table_lookup::CtlCheckVarsTarget>>& ctl_vars = std::nullopt) {
    const std::size_t num_challenges = config.num_challenges;
    // 1, 2. Digest and configuration.
    if (preprocessed_digest && !preprocessed_digest->empty()) challenger.observe_elements(*preprocessed_digest);
    config::observe_target(config, builder, challenger);
    // 3. Trace cap.
    if (trace_cap) challenger.observe_cap(*trace_cap);
    // 4. Lookup challenge pairs, then the auxiliary cap.
    std::optional<std::vector<lookup::GrandProductChallenge<Target>>> lookup_challenge_set;
    if (given_lookup_challenge_set) {
        lookup_challenge_set = given_lookup_challenge_set;
        if (aux_cap) challenger.observe_cap(*aux_cap);
    } else if (aux_cap) {
        lookup_challenge_set = lookup::get_grand_product_challenge_set_target(builder, challenger, num_challenges);
        challenger.observe_cap(*aux_cap);
    }
    // 5. The logUp challenges: the betas.
    const std::size_t num_lookup_columns = stark::num_lookup_helper_columns(stark, config);
    std::optional<std::vector<Target>> lookup_challenges;
    if (stark::uses_lookups(stark)) {
        if (!lookup_challenge_set) platform::panic("called `Option::unwrap()` on a `None` value");
        lookup_challenges.emplace();
        for (const auto& c : *lookup_challenge_set) lookup_challenges->push_back(c.beta);
    }
    // 6 to 10. Transcript binding at dummy openings.
    const auto first_alphas = challenger.get_n_challenges(builder, num_challenges);
    const std::size_t num_aux = openings.aux_values ? openings.aux_values->size() : 0;
    const auto dummy = get_dummy_polys_circuit(builder, challenger, S::COLUMNS, num_aux);
    const auto dummy_ctl_vars = ctl_vars ? std::optional(detail::dummy_ctl_vars(*ctl_vars, dummy, num_lookup_columns))
                                         : std::nullopt;
    const ExtensionTarget dummy_point = challenger.get_extension_challenge(builder);
    const auto dummy_values = vanishing_poly::compute_eval_vanishing_poly_circuit(
        builder, stark, dummy, lookup_challenges, public_inputs, first_alphas, dummy_point, max_degree_bits,
        degree_bits, num_lookup_columns, dummy_ctl_vars);
    for (const auto& v : dummy_values) challenger.observe_extension_element(v);
    // 11 to 13. Second alphas, quotient cap, zeta.
    StarkProofChallengesTarget out;
    out.stark_alphas = challenger.get_n_challenges(builder, num_challenges);
    if (quotient_cap) challenger.observe_cap(*quotient_cap);
    out.stark_zeta = challenger.get_extension_challenge(builder);
    // 14. The openings, batch by batch.
    for (const auto& batch : openings.to_fri_openings().batches) challenger.observe_extension_elements(batch.values);
    // 15. FRI.
    out.fri_challenges = trovek::recursion::fri_challenges(challenger, builder, commit_phase_merkle_caps, final_poly,
                                                           pow_witness, config.fri_config);
    out.lookup_challenge_set = std::move(lookup_challenge_set);
    return out;
}

}  // namespace vindra::get_challenges
