// Small helpers shared by the gate implementations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/iop/ext_target.hpp"

namespace trovek::gates::gate_util {

// The extension target of wires (row, c) and (row, c + 1), limb 0 first.
inline iop::ext_target::ExtensionTarget ext_wires(std::size_t row, std::size_t c) {
    return iop::ext_target::ExtensionTarget{{iop::target::Target::wire(row, c), iop::target::Target::wire(row, c + 1)}};
}

// Appends v as 8 little-endian bytes.
inline void write_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Row constant i; fewer constants is an internal failure.
inline field::GoldilocksField constant_at(std::span<const field::GoldilocksField> cs, std::size_t i) {
    if (i >= cs.size()) platform::panicf("index out of bounds: the len is {} but the index is {}", cs.size(), i);
    return cs[i];
}

}  // namespace trovek::gates::gate_util

#include "trovek/field/extension_algebra.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::gates::gate_util {

// A coefficient times an operand, for the two instances of the extension
// gates' arithmetic: algebra elements scaled by extension values (extension
// evaluation) and extension values scaled by base values (base evaluation).
inline field::ExtensionAlgebra scale(field::ExtensionAlgebra a, field::QuadraticExtension s) {
    return a.scalar_mul(s);
}
inline field::QuadraticExtension scale(field::QuadraticExtension a, field::GoldilocksField s) { return a * s; }

}  // namespace trovek::gates::gate_util
