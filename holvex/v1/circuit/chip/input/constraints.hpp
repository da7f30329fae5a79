// The version-1 input chip's constraints (columns 45..72): the current
// version's, whose block lies six columns higher. Three constraints; returns
// the eight message bytes for the BLAKE3 chip.
#pragma once

#include "holvex/circuit/chip/input/constraints.hpp"

namespace holvex::v1::circuit::chip::input::constraints {

using holvex::circuit::chip::input::constraints::CONSTRAINTS;
using holvex::circuit::chip::input::constraints::eval_constraints;
inline constexpr std::size_t FIRST_COLUMN = 45;
inline constexpr std::size_t END_COLUMN = 73;

}  // namespace holvex::v1::circuit::chip::input::constraints
