// The vanishing polynomial of a PLONK circuit as circuit constraints, for a
// circuit that checks a proof of that circuit: the gate constraints, L_0,
// the z-one and partial-product terms, combined per alpha, by the same
// builder calls in the same order on every build (the order fixes the
// verifying circuit's verifier data).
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
// Lists shorter than the circuit data asks for are internal failures; so is
// an inner circuit with lookup tables (no circuit in this system has one)
// and a quotient_degree_factor of 0 ("chunk size must be non-zero").
std::vector<ExtensionTarget> eval_vanishing_poly_circuit(
    CircuitBuilder& builder, const plonk::circuit_data::CommonCircuitData& common, ExtensionTarget x,
    ExtensionTarget x_pow_deg, const EvaluationTargets& vars, std::span<const ExtensionTarget> local_zs,
    std::span<const ExtensionTarget> next_zs, std::span<const ExtensionTarget> local_lookup_zs,
    std::span<const ExtensionTarget> next_lookup_zs, std::span<const ExtensionTarget> partial_products,
    std::span<const ExtensionTarget> s_sigmas, std::span<const Target> betas, std::span<const Target> gammas,
    std::span<const Target> alphas, std::span<const Target> deltas);

}  // namespace trovek::recursion
