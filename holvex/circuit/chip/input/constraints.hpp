// The input chip's constraints: columns 51..78.
//
//   51..58  signed matrix bytes b_j (int7 range lookup)
//   59..66  message bytes m_j (u8 lookup; i8/u8 pair lookup with b_j on matrix
//           rows)
//   67      preprocessed noise word: sum of d_j * 129^j
//   68..75  noise digits d_j in -64..64 (int7 lookup)
//   76, 77  packed noisy values: sum of (b_j + d_j) 256^j over j = 0..3 and
//           4..7, the table side of the matrix RAM lookups
//   78      matrix RAM multiplicity
// The digits are in -64..64, so the base-129 recomposition cannot wrap and
// the digits are the unique balanced digits of the preprocessed word.
// Three constraints; returns the eight message bytes for the BLAKE3 chip.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::input::constraints {

using utils::evaluator::F;

inline constexpr std::size_t CONSTRAINTS = 3;
inline constexpr std::size_t FIRST_COLUMN = 51;
inline constexpr std::size_t END_COLUMN = 79;

// Cursor at 51 on entry, at 79 on return.
template <class E, class V = typename E::Value>
std::array<V, 8> eval_constraints(E& ev, utils::row_view::RowView<const V>& view) {
    const V c129 = ev.constant(F(129));
    const V c256 = ev.constant(F(256));
    const std::span<const V> b = view.consume_n(8);
    const std::span<const V> m = view.consume_n(8);
    const V noise = view.consume();
    const std::span<const V> d = view.consume_n(8);
    ev.constraint_eq(noise, ev.polyval(d, c129));
    const V lo = view.consume();
    const V hi = view.consume();
    // The matrix-byte value before the digit value: named steps, since the
    // order of a call's arguments is up to the compiler and the circuit
    // instance's call order is part of the recursion circuit.
    for (const auto& [packed, half] : {std::pair{lo, std::size_t{0}}, std::pair{hi, std::size_t{4}}}) {
        const V bytes = ev.polyval(b.subspan(half, 4), c256);
        const V digits = ev.polyval(d.subspan(half, 4), c256);
        ev.constraint_eq(packed, ev.add(bytes, digits));
    }
    view.consume();
    std::array<V, 8> out;
    for (std::size_t j = 0; j < 8; ++j) out[j] = m[j];
    return out;
}

}  // namespace holvex::circuit::chip::input::constraints
