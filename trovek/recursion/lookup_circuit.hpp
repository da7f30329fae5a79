// The lookup constraints of a PLONK circuit with tables as circuit
// operations, for a circuit that checks a proof of such a circuit. They are
// the terms of plonk::lookup::check_lookup_constraints, in the same order
// (see trovek/plonk/lookup.hpp for the argument), built by a fixed sequence
// of builder calls: the sequence is part of the verifying circuit's shape.
//
// The system's own circuits register no table, so their verifying circuits
// never reach this code.
//
// Every failure here is an internal failure of the build: lists shorter than
// the inner circuit needs, an empty table, a table polynomial degree below
// the padded table length, and the shapes that leave no table or looking
// slot (see plonk::lookup::dims).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/vars.hpp"

namespace trovek::recursion {

using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;
using plonk::vars::EvaluationTargets;

// The value at challenge_delta (deltas[3]) of table `table`'s polynomial of
// `degree` coefficients. Its coefficients are in + challenge_b * out per
// entry (one base `arithmetic`(1, 1, challenge_b, constant(out),
// constant(in)) each), entry 0's target repeated up to whole table rows,
// then the zero constant up to `degree`; the list is reversed (lowest degree
// first) and evaluated by Horner from the highest coefficient (acc = 0, then
// `mul_add`(acc, delta, coefficient)). `deltas` holds one repetition's four.
Target get_lut_poly_circuit(CircuitBuilder& builder, const plonk::circuit_data::CommonCircuitData& common,
                            std::size_t table, std::span<const Target> deltas, std::size_t degree);

// The 4 + tables + 2 * num_sldc lookup terms of one repetition at the point
// of `vars`: `local` and `next` are the repetition's lookup openings (RE,
// then the partial sums) at x and g x, `selectors` the point's lookup
// selectors, `deltas` the repetition's (A, B, alpha, delta).
//
// Builder calls, in this order: the four deltas as extension targets; the
// table combinations in + A out, then in + B out, then the looking
// combinations in + A out (one `arithmetic_extension`(1, 1, challenge, out,
// in) each); the differences alpha - combination (table slots, then looking
// slots); then the terms in order, each table's value from
// get_lut_poly_circuit. The sums over a partial sum's slots are built by the
// recurrences sum = sum * d_s + m_s * prod, prod = prod * d_s (table rows)
// and sum = sum * d_s + prod, prod = prod * d_s (lookup rows), starting
// from (one, zero).
std::vector<ExtensionTarget> check_lookup_constraints_circuit(CircuitBuilder& builder,
                                                              const plonk::circuit_data::CommonCircuitData& common,
                                                              const EvaluationTargets& vars,
                                                              std::span<const ExtensionTarget> local,
                                                              std::span<const ExtensionTarget> next,
                                                              std::span<const ExtensionTarget> selectors,
                                                              std::span<const Target> deltas);

}  // namespace trovek::recursion
