// The version-1 mining STARK's constraints for one evaluation frame: every
// chip in layout order against one evaluator, the i8/u8 pair table, and the
// closing constraints that tie the marked output words to the public hashes.
// 1437 constraints per row, highest degree 3. The emission order is part of
// the proof format.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "holvex/v1/circuit/chip/blake3/constraints.hpp"
#include "holvex/v1/circuit/chip/control_and_matid_packed.hpp"
#include "holvex/v1/circuit/chip/input/constraints.hpp"
#include "holvex/v1/circuit/chip/jackpot/constraints.hpp"
#include "holvex/v1/circuit/chip/matmul/constraints.hpp"
#include "holvex/v1/circuit/chip/table_chips.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"

namespace holvex::v1::circuit::lumra_air {

using utils::evaluator::F;

inline constexpr std::size_t PAIR_TABLE_CONSTRAINTS = 8;
inline constexpr std::size_t CLOSING_CONSTRAINTS = 24;
inline constexpr std::size_t CONSTRAINTS = 4 * 3 + PAIR_TABLE_CONSTRAINTS +
                                           chip::control_and_matid_packed::ControlAndMatIDPackedChip::CONSTRAINTS + 2 +
                                           chip::input::constraints::CONSTRAINTS +
                                           chip::blake3::constraints::TOTAL_CONSTRAINTS +
                                           chip::matmul::constraints::CONSTRAINTS +
                                           chip::jackpot::constraints::CONSTRAINTS + CLOSING_CONSTRAINTS;
static_assert(CONSTRAINTS == 1437);
inline constexpr std::size_t CONSTRAINT_DEGREE = 3;

// `frame` gives get_local_values() and get_next_values() (1330 values each)
// and get_public_inputs() (40 values).
template <class E, class Frame, class V = typename E::Value>
void eval_constraints(const Frame& frame, E& ev) {
    const std::span<const V> local(frame.get_local_values());
    const std::span<const V> next(frame.get_next_values());
    const std::span<const V> pi(frame.get_public_inputs());
    utils::row_view::RowView<const V> view(local);

    chip::U8Table::eval_constraints(view, next, ev);
    chip::U13Table::eval_constraints(view, next, ev);
    chip::Int7Table::eval_constraints(view, next, ev);
    chip::I8Table::eval_constraints(view, next, ev);

    // The i8/u8 pair table: w runs through 256x + (x mod 256) for x = -128..127
    // (steps of 257, or 1 from -1 to 0 where the sign flag s turns on).
    const auto small = ev.small_constants();
    const V c256 = ev.constant(F(256));
    const V c257 = ev.constant(F(257));
    const V w = view.consume();
    const V s = view.consume();
    view.consume();  // pair-table multiplicity
    const V dw = ev.sub(next[8], w);
    const V ds = ev.sub(next[9], s);
    ev.constraint_bool(s);
    ev.constraint_first_row(s);
    ev.constraint_last_row_eq(s, small[1]);
    ev.constraint_transition(ev.msub(ds, ds, ds));
    ev.constraint_transition(ev.mad(w, ds, ds));
    const V first = ev.constant(utils::evaluator::signed_constant(-32640));
    const V last = ev.constant(F(32639));
    ev.constraint_first_row_eq(w, first);
    ev.constraint_last_row_eq(w, last);
    const V m = ev.mad(ds, c256, dw);
    const V u = ev.sub(m, c257);
    const V v = ev.sub(dw, ds);
    ev.constraint_transition(ev.mul(v, u));

    const auto ctl = chip::control_and_matid_packed::ControlAndMatIDPackedChip::eval_constraints(ev, view);
    chip::RowCounter::eval_constraints(view, next, ev);
    const auto bytes = chip::input::constraints::eval_constraints(ev, view);
    const auto out = chip::blake3::constraints::eval_constraints(ev, frame, view, ctl.blake3,
                                                                 std::span<const V>(bytes));
    const auto acc = chip::matmul::constraints::eval_constraints(ev, frame, view);
    chip::jackpot::constraints::eval_constraints(ev, frame, view, ctl.jackpot, std::span<const V>(acc));

    const std::array<std::pair<V, std::size_t>, 3> closing = {
        std::pair{ctl.blake3.out_hash_a, lumra_layout::PI_HASH_A},
        std::pair{ctl.blake3.out_hash_b, lumra_layout::PI_HASH_B},
        std::pair{ctl.blake3.out_jackpot_hash, lumra_layout::PI_JACKPOT_HASH}};
    for (const auto& [flag, first_input] : closing) {
        for (std::size_t i = 0; i < 8; ++i) ev.constraint_eq_if(flag, pi[first_input + i], out[i]);
    }
}

}  // namespace holvex::v1::circuit::lumra_air
