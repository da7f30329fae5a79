// The range tables and the row counter of the version-1 trace.
//
//   0, 1   u8 table 0..255          2, 3   13-bit table 0..8191
//   4, 5   int7 table -64..64       6, 7   i8 table -128..127
//   44     row counter
// The i8/u8 pair table (columns 8..10) is constrained by the AIR itself.
//
// The constraints are the current version's. The order of the evaluator
// calls fixes recursion circuit 1 of this version: a range table takes its
// step after the two boundary constraints (as the current version's does;
// the body is kept here so that this version's circuit never moves with the
// current version), and the row counter states its first row as an equation
// with the constant 0 (the same value in the field instances), where the
// current version's states the value itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/utils/evaluator.hpp"
#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::chip {

namespace range_table {

// Column COL runs from MIN on the first row to MAX on the last in steps of 0
// or 1; column COL + 1 (the multiplicity) is taken but not constrained.
template <std::size_t COL, std::int32_t MIN, std::int32_t MAX>
struct RangeTableChip {
    static constexpr std::size_t CONSTRAINTS = 3;

    template <class E, class V = typename E::Value>
    static void eval_constraints(utils::row_view::RowView<const V>& local, std::span<const V> next, E& ev) {
        const V& v_next = next[local.pos()];
        const V v = local.consume();
        local.consume();
        const V min = ev.constant(utils::evaluator::signed_constant(MIN));
        const V max = ev.constant(utils::evaluator::signed_constant(MAX));
        ev.constraint_first_row_eq(v, min);
        ev.constraint_last_row_eq(v, max);
        const V d = ev.sub(v_next, v);
        ev.constraint_transition(ev.msub(d, d, d));
    }
};

}  // namespace range_table

namespace monotonic_increment {

// Column COL holds the row index.
template <std::size_t COL>
struct MonotonicIncrement {
    static constexpr std::size_t CONSTRAINTS = 2;

    template <class E, class V = typename E::Value>
    static void eval_constraints(utils::row_view::RowView<const V>& local, std::span<const V> next, E& ev) {
        const auto small = ev.small_constants();
        const V c = local.consume();
        ev.constraint_first_row_eq(c, small[0]);
        ev.constraint_transition_eq(ev.add(c, small[1]), next[COL]);
    }
};

}  // namespace monotonic_increment

using U8Table = range_table::RangeTableChip<0, 0, 255>;
using U13Table = range_table::RangeTableChip<2, 0, 8191>;
using Int7Table = range_table::RangeTableChip<4, -64, 64>;
using I8Table = range_table::RangeTableChip<6, -128, 127>;
using RowCounter = monotonic_increment::MonotonicIncrement<lumra_layout::COL_COUNTER>;

}  // namespace holvex::v1::circuit::chip
