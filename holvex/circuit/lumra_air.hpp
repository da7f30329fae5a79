// The mining STARK's constraints on one row pair: every chip in layout order
// over a row cursor, values handed from chip to chip, then the 32 bindings of
// public inputs 16..47 to the BLAKE3 output on the rows flagged as hash A,
// hash B^T, jackpot hash and routing hash. Written once against the
// evaluator interface; the emission order is protocol (the recursion circuit
// emits the same sequence).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "holvex/circuit/chip/blake3/constraints.hpp"
#include "holvex/circuit/chip/input/constraints.hpp"
#include "holvex/circuit/chip/jackpot/constraints.hpp"
#include "holvex/circuit/chip/matmul/constraints.hpp"
#include "holvex/circuit/chip/packed_control.hpp"
#include "holvex/circuit/chip/table_chips.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::lumra_air {

inline constexpr std::size_t PUBLIC_INPUTS = 48;
inline constexpr std::size_t BINDINGS = 32;

// The chip set: only the matmul filler's starting accumulators; the
// constraints read none of it.
struct Chips {
    std::array<std::int32_t, 4> initial_accumulators{};
};

template <class E, class Frame, class V = typename E::Value>
void eval_constraints(const Chips&, const Frame& frame, E& ev) {
    using namespace chip;
    const std::span<const V> local(frame.get_local_values());
    const std::span<const V> next(frame.get_next_values());
    const std::span<const V> pi(frame.get_public_inputs());
    utils::row_view::RowView<const V> view(local);
    table_chips::RangeTableChip<0, 0, 255>::eval_constraints(view, next, ev);
    table_chips::RangeTableChip<2, 0, 8191>::eval_constraints(view, next, ev);
    table_chips::RangeTableChip<4, -64, 64>::eval_constraints(view, next, ev);
    table_chips::RangeTableChip<6, -128, 127>::eval_constraints(view, next, ev);
    table_chips::I8U8Chip::eval_constraints(view, next, ev);
    const auto ctl = packed_control::ControlAndMatIDPackedChip::eval_constraints(ev, view);
    table_chips::MonotonicIncrement<50>::eval_constraints(view, next, ev);
    const auto bytes = input::constraints::eval_constraints(ev, view);
    const auto out = blake3::constraints::eval_constraints(ev, frame, view, ctl.blake3, std::span<const V>(bytes));
    const auto acc = matmul::constraints::eval_constraints(ev, frame, view);
    jackpot::constraints::eval_constraints(ev, frame, view, std::span<const V>(acc), ctl.jackpot);

    const std::array<std::pair<std::size_t, const V*>, 4> bindings = {{
        {16, &ctl.blake3.is_hash_a},
        {24, &ctl.blake3.is_hash_b},
        {40, &ctl.blake3.is_jackpot_hash},
        {32, &ctl.blake3.is_hash_routing},
    }};
    for (const auto& [first, flag] : bindings) {
        for (std::size_t j = 0; j < 8; ++j) ev.constraint_eq_if(*flag, pi[first + j], out[j]);
    }
}

}  // namespace holvex::circuit::lumra_air
