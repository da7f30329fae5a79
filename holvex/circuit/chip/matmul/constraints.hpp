// The matmul chip's constraints: columns 1193..1283.
//
//   1193        preprocessed address word addr1 + 2^26 addr2
//   1194..1197  its 13-bit limbs (13-bit lookup)
//   1198, 1199  addr1, addr2: matrix ids of the operands' first words
//   1200..1207  operand 1 packed in fours (sum of x[4i + t] 256^t), matched
//               by the matrix RAM lookups against the input chip's sums
//   1208..1239  operand 1: two rows of 16 noisy values (i8 lookup)
//   1240..1279  operand 2 likewise
//   1280..1283  accumulators of the 2 x 2 output block, row-major
// Each accumulator of the next row is this row's, restarted where the next
// row's reset flag (column 12) is set, plus the next row's 16-term dot
// product where its step flag (column 13) is set. 23 constraints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::matmul::constraints {

using utils::evaluator::F;

inline constexpr std::size_t CONSTRAINTS = 23;
inline constexpr std::size_t FIRST_COLUMN = 1193;
inline constexpr std::size_t END_COLUMN = 1284;
inline constexpr std::size_t COL_RESET = 12;
inline constexpr std::size_t COL_STEP = 13;
inline constexpr std::size_t COL_X = 1208;
inline constexpr std::size_t COL_Y = 1248;
inline constexpr std::size_t COL_ACC = 1280;

// Next-row columns the accumulator constraints read, in one layout.
struct NextColumns {
    std::size_t reset;
    std::size_t step;
    std::size_t x;    // operand 1 values (32)
    std::size_t y;    // operand 2 values (32)
    std::size_t acc;  // accumulators (4)
};
inline constexpr NextColumns NEXT_COLUMNS = {COL_RESET, COL_STEP, COL_X, COL_Y, COL_ACC};

// The cursor stands on the chip's first column (the address word) and is left
// after the accumulators; returns this row's four accumulators. The frame's
// next row is read by the column numbers of `cols`.
template <class E, class Frame, class V = typename E::Value>
std::array<V, 4> eval_constraints_at(E& ev, const Frame& frame, utils::row_view::RowView<const V>& view,
                                     const NextColumns& cols) {
    const V c256 = ev.constant(F(256));
    const auto small = ev.small_constants();
    const V c8192 = ev.constant(F(8192));
    const V c2_26 = ev.constant(F(std::uint64_t{1} << 26));
    const auto next = frame.get_next_values();

    const V word = view.consume();
    const std::span<const V> limbs = view.consume_n(4);
    const V lo = ev.polyval(limbs.first(2), c8192);
    const V hi = ev.polyval(limbs.subspan(2), c8192);
    const std::array<V, 2> halves = {lo, hi};
    ev.constraint_eq(word, ev.polyval(std::span<const V>(halves), c2_26));
    ev.constraint_eq(view.consume(), lo);
    ev.constraint_eq(view.consume(), hi);

    for (int operand = 0; operand < 2; ++operand) {
        const std::span<const V> packed = view.consume_n(8);
        const std::span<const V> values = view.consume_n(32);
        for (std::size_t i = 0; i < 8; ++i) ev.constraint_eq(packed[i], ev.polyval(values.subspan(4 * i, 4), c256));
    }

    const std::span<const V> acc = view.consume_n(4);
    const std::span<const V> nx(&next[cols.x], 32);
    const std::span<const V> ny(&next[cols.y], 32);
    for (std::size_t q = 0; q < 4; ++q) {
        const std::size_t a = q / 2, b = q % 2;
        const V neg = ev.sub(small[0], acc[q]);
        const V carried = ev.mad(next[cols.reset], neg, acc[q]);
        const V dot = ev.inner_product(nx.subspan(16 * a, 16), ny.subspan(16 * b, 16));
        const V total = ev.add(carried, dot);
        const V value = ev.mad(next[cols.step], ev.sub(total, carried), carried);
        ev.constraint_eq(next[cols.acc + q], value);
    }
    return {acc[0], acc[1], acc[2], acc[3]};
}

// Cursor at 1193 on entry, at 1284 on return.
template <class E, class Frame, class V = typename E::Value>
std::array<V, 4> eval_constraints(E& ev, const Frame& frame, utils::row_view::RowView<const V>& view) {
    return eval_constraints_at(ev, frame, view, NEXT_COLUMNS);
}

}  // namespace holvex::circuit::chip::matmul::constraints
