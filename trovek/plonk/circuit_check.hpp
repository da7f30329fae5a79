// Checks a circuit under construction without a prover: runs witness
// generation over the builder's rows (every row's generators for its claimed
// operations, the builder's own generators, the row constants' wires; the
// constants' targets take their values directly) and then evaluates every
// gate constraint of every row natively, over the extension and over the
// base field, and every copy constraint. For tests and diagnostics; a
// failure names the first broken row or copy constraint.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/error.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::circuit_check {

using circuit_builder::CircuitBuilder;
using field::GoldilocksField;

struct CheckedCircuit {
    iop::witness::WitnessMatrix witness;  // [column][row]
    std::vector<GoldilocksField> virtual_values;  // by virtual index; unset ones 0
    std::size_t rows = 0;
    std::size_t constraints_checked = 0;
    std::size_t copy_constraints_checked = 0;
};

// Consumes the builder (its generators move into the run). Errors: those of
// witness generation (unchanged), "row {r} ({gate id}): constraint {k} is
// {value}" and "copy constraint {i} ({name}): {a} != {b}".
[[nodiscard]] platform::Result<CheckedCircuit> check_circuit(CircuitBuilder&& builder,
                                                             iop::witness::PartialWitness inputs);

}  // namespace trovek::plonk::circuit_check
