// The logUp constraints of lookup.hpp as circuit operations over extension
// targets, for the in-circuit verifier. They must reach the consumer in the
// order of the native eval_packed_lookups_generic (per lookup, per
// challenge: the helper constraints in chunk order, Z = 0 on the first row,
// the running-sum constraint), and the order and operands of the builder
// calls below fix the gates of the recursion circuit.
//
// Notation of the builder calls: a + b = (1, 1, one, a, b), a - b =
// (1, -1, one, a, b), a * b = (1, 0, a, b, zero), a * b - c = (1, -1, a, b, c),
// a * b + acc = (1, 1, a, b, acc); a base target t enters as (t, 0).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/gadgets/recursive_challenger.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "vindra/lookup.hpp"
#include "vindra/recursive_constraint_consumer.hpp"
#include "vindra/stark.hpp"

namespace vindra::lookup {

using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;

// The first H auxiliary openings at zeta and at g zeta, and the logUp
// challenges (the betas of the challenge set).
struct LookupCheckVarsTarget {
    std::vector<ExtensionTarget> local_values;
    std::vector<ExtensionTarget> next_values;
    std::vector<Target> challenges;
};

// n pairs drawn from the in-circuit transcript, each beta then gamma.
std::vector<GrandProductChallenge<Target>> get_grand_product_challenge_set_target(
    CircuitBuilder& builder, trovek::gadgets::recursive_challenger::RecursiveChallenger& challenger, std::size_t n);

// The column's linear combination: the (value, (coefficient, 0)) pairs of the
// local terms, then of the next terms, folded into acc = (constant, 0) by
// acc = value * coefficient + acc. A column index at or past the row width
// is an index failure.
ExtensionTarget eval_with_next_circuit(CircuitBuilder& builder, const Column& column,
                                       std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next);
// The same on the current row only (next-row terms not read).
ExtensionTarget eval_circuit(CircuitBuilder& builder, const Column& column, std::span<const ExtensionTarget> local);
// gamma + sum v_i beta^i: a reducing factor of (beta, 0) over the values,
// then + (gamma, 0).
ExtensionTarget combine_circuit(CircuitBuilder& builder, const GrandProductChallenge<Target>& challenge,
                                std::span<const ExtensionTarget> values);
// Sum of the products (add_many_extension) plus sum of the linear terms.
ExtensionTarget eval_filter_circuit(CircuitBuilder& builder, const Filter& filter,
                                    std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next);

// One constraint per helper column of one (lookup, challenge), chunks of
// constraint_degree - 1 looking columns (each given as a value list combined
// by a reducing factor of beta, then + gamma). Chunks of another size than 1
// or 2 stop with "not yet implemented: Allow other constraint degrees";
// constraint degree 1 with "chunk size must be non-zero".
void eval_helper_columns_circuit(CircuitBuilder& builder, std::span<const Filter> filters,
                                 std::span<const std::vector<ExtensionTarget>> columns,
                                 std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next,
                                 std::span<const ExtensionTarget> helper_columns, std::size_t constraint_degree,
                                 const GrandProductChallenge<Target>& challenge,
                                 constraint_consumer::RecursiveConstraintConsumer& consumer);

// Every logUp constraint of the lookup list over the rows of a frame.
void eval_lookups_circuit(CircuitBuilder& builder, std::span<const Lookup> lookups,
                          std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next,
                          LookupCheckVarsTarget vars, constraint_consumer::RecursiveConstraintConsumer& consumer);

template <stark::Stark S>
void eval_ext_lookups_circuit(CircuitBuilder& builder, const S& stark,
                              const stark::Frame<S, ExtensionTarget, ExtensionTarget>& frame,
                              LookupCheckVarsTarget vars, constraint_consumer::RecursiveConstraintConsumer& consumer) {
    const auto lookups = stark.lookups();
    eval_lookups_circuit(builder, lookups, frame.local_values, frame.next_values, std::move(vars), consumer);
}

}  // namespace vindra::lookup
