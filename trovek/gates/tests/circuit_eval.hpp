// Test helper: the values that witness generation gives the targets of a
// circuit under construction, through the circuit check harness (which also
// checks every gate and copy constraint of the rows built so far).
#pragma once

#include "trovek/plonk/circuit_check.hpp"

namespace trovek::gates::testing {

using field::GoldilocksField;
using field::QuadraticExtension;
using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;

struct CircuitRun {
    plonk::circuit_check::CheckedCircuit checked;

    GoldilocksField value(const Target& t) const {
        if (t.is_wire()) return checked.witness.wire_values.at(t.as_wire().column).at(t.as_wire().row);
        return checked.virtual_values.at(t.index());
    }
    QuadraticExtension value(const ExtensionTarget& t) const { return {value(t.limbs[0]), value(t.limbs[1])}; }
};

// Consumes the builder.
inline platform::Status run_circuit(CircuitBuilder& b, iop::witness::PartialWitness inputs, CircuitRun& run) {
    run.checked = TRY(plonk::circuit_check::check_circuit(std::move(b), std::move(inputs)));
    return {};
}

}  // namespace trovek::gates::testing
