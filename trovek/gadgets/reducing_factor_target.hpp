// ReducingFactorTarget: the circuit form of the reducing factor,
// sum_i base^i * terms[i] over extension targets, remembering how many terms
// it combined since its last shift. Short lists are combined with
// multiply-adds; longer ones with reducing-gate rows sized from the
// configuration (coefficients on routed wires), fed the terms in reverse
// order and zero-padded at the end of the list.
#pragma once

#include <cstdint>
#include <span>

#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::plonk::circuit_builder {
class CircuitBuilder;
}

namespace trovek::gadgets::reducing {

using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;

class ReducingFactorTarget {
public:
    explicit ReducingFactorTarget(ExtensionTarget base) : base(base) {}

    ExtensionTarget base;
    std::uint64_t count = 0;  // terms combined since the last shift

    // Both add the number of terms to count before they place anything.
    // A configuration whose rows cannot hold one coefficient on routed wires
    // is an internal failure.
    ExtensionTarget reduce(std::span<const ExtensionTarget> terms, CircuitBuilder& builder);
    ExtensionTarget reduce_base(std::span<const Target> terms, CircuitBuilder& builder);
    // x * base^count; count becomes 0.
    ExtensionTarget shift(ExtensionTarget x, CircuitBuilder& builder);
    void reset() { count = 0; }
};

}  // namespace trovek::gadgets::reducing
