// How many operations one row of the gate that `arithmetic` fills holds: the
// thresholds below which the bit and exponentiation gadgets use chains of
// arithmetic operations instead of a gate of their own.
#pragma once

#include <cstddef>

#include "trovek/plonk/circuit_config.hpp"

namespace trovek::gadgets {

inline std::size_t arithmetic_capacity(const plonk::circuit_data::CircuitConfig& c) {
    return c.use_base_arithmetic_gate ? c.num_routed_wires / 4 : c.num_routed_wires / 8;
}

}  // namespace trovek::gadgets
