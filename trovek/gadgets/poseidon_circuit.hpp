// The Poseidon permutation inside a circuit: the layer operations over
// extension targets (what the Poseidon gate's circuit form is made of) and
// permute_swapped, one whole permutation as one PoseidonGate row.
//
// Every layer is a fixed sequence of builder calls; circuits are rebuilt by
// replaying them, so the call order below is part of the circuit's shape.
// An extension constant c is obtained as constant(0), constant(c), constant(0).
#pragma once

#include <array>
#include <cstddef>

#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::plonk::circuit_builder {
class CircuitBuilder;
}

namespace trovek::gadgets::poseidon_circuit {

using iop::ext_target::ExtensionTarget;
using iop::target::BoolTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;

using ExtState = std::array<ExtensionTarget, 12>;
using TargetState = std::array<Target, 12>;

// Wires of a PoseidonMdsGate row; configurations with at least this many
// routed wires compute the MDS layer with one such row.
inline constexpr std::size_t MDS_GATE_NUM_WIRES = 48;

// Element i += ROUND_CONSTANTS[12 r + i]; an index past the table panics.
void constant_layer_circuit(CircuitBuilder& builder, ExtState& state, std::size_t round);
// x -> x^7 on every element (exp_u64_extension).
void sbox_layer_circuit(CircuitBuilder& builder, ExtState& state);
// The MDS layer: one PoseidonMdsGate row when the configuration routes at
// least 48 wires, else 12 x 13 multiply-adds.
ExtState mds_layer_circuit(CircuitBuilder& builder, const ExtState& state);
// The sparse layer of fast partial round r.
ExtState mds_partial_layer_fast_circuit(CircuitBuilder& builder, const ExtState& state, std::size_t r);

// One PoseidonGate row: connects swap to wire 24, input i to wire i, and
// returns wires 12..23.
TargetState permute_swapped(CircuitBuilder& builder, const TargetState& inputs, BoolTarget swap);

}  // namespace trovek::gadgets::poseidon_circuit
