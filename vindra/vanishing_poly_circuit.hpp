// The STARK's constraints at one point inside the recursion circuit: the
// trace length taken from a degree-bits target, the first-row and last-row
// Lagrange selectors, z_last = x - g^-1, then the AIR constraints (the
// STARK's eval_ext_circuit) and the logUp constraints folded by a
// RecursiveConstraintConsumer. It runs twice per circuit: on the
// transcript-derived dummy openings and on the proof's openings at zeta.
//
// The builder calls and their order are part of the recursion circuit;
// degree_bits is a witness value, so the subgroup size n = 2^degree_bits and
// its generator are computed in the circuit (n as max_degree_bits + 1 bits).
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/util/level.hpp"
#include "vindra/cross_table_lookup_circuit.hpp"
#include "vindra/lookup_circuit.hpp"
#include "vindra/proof_target.hpp"
#include "vindra/recursive_constraint_consumer.hpp"
#include "vindra/stark.hpp"
#include "vindra/stark_circuit.hpp"

namespace vindra::vanishing_poly {

using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;

// The primitive 2^32-th root of unity of the base field.
inline constexpr std::uint64_t TWO_ADIC_ROOT = 0x64fdd1a46201e246;

// (l_0(x), l_last(x)) = (z_x / (n (x - 1)), z_x / (n (g x - 1))) with
// z_x = x^n - 1, n and g given as extension targets. A zero denominator
// (x = 1 or x = g^-1) makes witness generation fail.
std::pair<ExtensionTarget, ExtensionTarget> eval_l_0_and_l_last_circuit(CircuitBuilder& builder, ExtensionTarget n,
                                                                        ExtensionTarget g, ExtensionTarget x,
                                                                        ExtensionTarget z_x);

// The subgroup values computed from the degree-bits target, in the builder
// order of the vanishing polynomial's preamble.
struct SubgroupTargets {
    ExtensionTarget z_h;  // x^n - 1
    ExtensionTarget l_0;
    ExtensionTarget l_last;
    ExtensionTarget z_last;  // x - g^-1
};
SubgroupTargets subgroup_targets_circuit(CircuitBuilder& builder, ExtensionTarget x, std::size_t max_degree_bits,
                                         Target degree_bits);

// One accumulator per alpha. With lookup challenges the first H auxiliary
// openings feed the logUp constraints (absent auxiliary openings or fewer
// than H of them stop the call); cross-table records, when given (never by
// this system's verifier), add their checks last.
template <stark::Stark S>
std::vector<ExtensionTarget> compute_eval_vanishing_poly_circuit(
    CircuitBuilder& builder, const S& stark, const proof::StarkOpeningSetTarget& openings,
    const std::optional<std::vector<Target>>& lookup_challenges, std::span<const Target> public_inputs,
    std::vector<Target> alphas, ExtensionTarget zeta, std::size_t max_degree_bits, Target degree_bits,
    std::size_t num_lookup_columns,
    const std::optional<std::vector<cross_table_lookup::CtlCheckVarsTarget>>& ctl_vars = std::nullopt) {
    static_assert(stark::CircuitStark<S>, "the STARK has no eval_ext_circuit: it cannot be verified in a circuit");
    const SubgroupTargets sub = subgroup_targets_circuit(builder, zeta, max_degree_bits, degree_bits);
    const ExtensionTarget zero = builder.zero_extension();
    constraint_consumer::RecursiveConstraintConsumer consumer(zero, std::move(alphas), sub.z_last, sub.l_0,
                                                              sub.l_last);
    std::vector<ExtensionTarget> inputs;
    inputs.reserve(public_inputs.size());
    for (const Target t : public_inputs) inputs.push_back(builder.convert_to_ext(t));
    const auto frame =
        stark::Frame<S, ExtensionTarget, ExtensionTarget>::from_values(openings.local_values, openings.next_values, inputs);
    std::optional<lookup::LookupCheckVarsTarget> vars;
    if (stark::uses_lookups(stark)) {
        if (!openings.aux_values || !openings.aux_next_values || !lookup_challenges) {
            platform::panic("called `Option::unwrap()` on a `None` value");
        }
        const auto& aux = *openings.aux_values;
        const auto& aux_next = *openings.aux_next_values;
        if (aux.size() < num_lookup_columns || aux_next.size() < num_lookup_columns) {
            platform::panicf("range end index {} out of range for slice of length {}", num_lookup_columns,
                             std::min(aux.size(), aux_next.size()));
        }
        vars = lookup::LookupCheckVarsTarget{
            std::vector<ExtensionTarget>(aux.begin(), aux.begin() + num_lookup_columns),
            std::vector<ExtensionTarget>(aux_next.begin(), aux_next.begin() + num_lookup_columns), *lookup_challenges};
    }
    builder.push_context("evaluate extra vanishing polynomial", trovek::util::Level::Debug);
    stark.eval_ext_circuit(builder, frame, consumer);
    if (vars) lookup::eval_ext_lookups_circuit(builder, stark, frame, std::move(*vars), consumer);
    if (ctl_vars) {
        cross_table_lookup::eval_cross_table_lookup_checks_circuit(builder, frame.local_values, frame.next_values,
                                                                   *ctl_vars, consumer, 3);
    }
    builder.pop_context();
    return std::move(consumer).accumulators();
}

}  // namespace vindra::vanishing_poly
