// The vanishing polynomial of a PLONK circuit as circuit constraints, for a
// circuit that checks a proof of that circuit: the gate constraints, L_0,
// then per challenge the z-one term, the lookup terms (circuits with tables
// only, lookup_circuit.hpp) and the partial-product terms, combined per
// alpha over z-one | partial products | lookups | gates, by the same builder
// calls in the same order on every build (the order fixes the verifying
// circuit's verifier data).
#pragma once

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

// One extension target per alpha. x_pow_deg is x^n, computed by the caller.
// The lookup lists (num_challenges * num_lookup_polys values each, and four
// deltas per challenge) are read only when the inner circuit has tables.
// Lists shorter than the circuit data asks for are internal failures; so is
// a quotient_degree_factor of 0 ("chunk size must be non-zero").
std::vector<ExtensionTarget> eval_vanishing_poly_circuit(
    CircuitBuilder& builder, const plonk::circuit_data::CommonCircuitData& common, ExtensionTarget x,
    ExtensionTarget x_pow_deg, const EvaluationTargets& vars, std::span<const ExtensionTarget> local_zs,
    std::span<const ExtensionTarget> next_zs, std::span<const ExtensionTarget> local_lookup_zs,
    std::span<const ExtensionTarget> next_lookup_zs, std::span<const ExtensionTarget> partial_products,
    std::span<const ExtensionTarget> s_sigmas, std::span<const Target> betas, std::span<const Target> gammas,
    std::span<const Target> alphas, std::span<const Target> deltas);

}  // namespace trovek::recursion
