// The table chips: columns that the logUp lookups of the mining STARK look
// values up in, constrained so that whatever the prover writes, each column
// runs through its whole range in increasing order (repeats allowed) and
// holds nothing else.
//
//   RangeTableChip<COL, MIN, MAX>  columns COL (table), COL + 1 (multiplicity):
//                                  starts at MIN, ends at MAX, steps 0 or 1
//   I8U8Chip                       columns 8 (pair value 256x + (x mod 256) of
//                                  every signed byte x), 9 (sign flag), 10
//                                  (multiplicity): steps of 0 or 257, and the
//                                  single step of 1 from -1 to 0 where the flag
//                                  flips
//   MonotonicIncrement<COL>        column COL holds the row index
// Transition constraints never bind the last row to row 0. The multiplicity
// columns are taken but carry no constraint here. The values are written by
// trace generation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::table_chips {

using utils::evaluator::F;
using utils::evaluator::signed_constant;
using utils::row_view::RowView;

// Pair value of a signed byte x in -128..127.
constexpr std::int64_t pair_value(std::int64_t x) { return 256 * x + (x & 0xFF); }

template <std::size_t COL, std::int32_t MIN, std::int32_t MAX>
struct RangeTableChip {
    static constexpr std::size_t CONSTRAINTS = 3;

    // Takes the table value and the multiplicity; reads the next row's table
    // value at the cursor position on entry. In the circuit the calls come in
    // this order: MIN, MAX, the two boundary constraints, then the step
    // t = next - v and its constraint (the order version 1 fixes for its
    // table too; it decides the gate slots of recursion circuit 1).
    template <class E, class V = typename E::Value>
    static void eval_constraints(RowView<const V>& local, std::span<const V> next, E& ev) {
        const V& v_next = next[local.pos()];
        const V v = local.consume();
        local.consume();
        const V min = ev.constant(signed_constant(MIN));
        const V max = ev.constant(signed_constant(MAX));
        ev.constraint_first_row_eq(v, min);
        ev.constraint_last_row_eq(v, max);
        const V t = ev.sub(v_next, v);
        ev.constraint_transition(ev.msub(t, t, t));
    }
};

struct I8U8Chip {
    static constexpr std::size_t CONSTRAINTS = 8;
    static constexpr std::size_t COL_PAIR = 8;
    static constexpr std::size_t COL_FLAG = 9;

    template <class E, class V = typename E::Value>
    static void eval_constraints(RowView<const V>& local, std::span<const V> next, E& ev) {
        const auto small = ev.small_constants();
        const V first = ev.constant(signed_constant(pair_value(-128)));
        const V last = ev.constant(signed_constant(pair_value(127)));
        const V c256 = ev.constant(F(256));
        const V c257 = ev.constant(F(257));
        const V w = local.consume();
        const V f = local.consume();
        local.consume();
        const V t = ev.sub(next[COL_FLAG], f);
        const V d = ev.sub(next[COL_PAIR], w);
        ev.constraint_bool(f);
        ev.constraint_first_row(f);
        ev.constraint_last_row_eq(f, small[1]);
        ev.constraint_transition(ev.msub(t, t, t));
        // (w + 1) t: the flag flips only where the pair value is -1.
        ev.constraint_transition(ev.mad(w, t, t));
        ev.constraint_first_row_eq(w, first);
        ev.constraint_last_row_eq(w, last);
        // (256t + d - 257)(d - t): d in {0, 257} without a flip, d = 1 with one.
        const V lhs = ev.sub(ev.mad(t, c256, d), c257);
        ev.constraint_transition(ev.mul(lhs, ev.sub(d, t)));
    }
};

template <std::size_t COL>
struct MonotonicIncrement {
    static constexpr std::size_t CONSTRAINTS = 2;

    template <class E, class V = typename E::Value>
    static void eval_constraints(RowView<const V>& local, std::span<const V> next, E& ev) {
        const auto small = ev.small_constants();
        const V c = local.consume();
        ev.constraint_first_row(c);
        ev.constraint_transition_eq(ev.add(c, small[1]), next[COL]);
    }
};

}  // namespace holvex::circuit::chip::table_chips
