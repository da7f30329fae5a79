// The version-1 packed control chip: columns 11..43.
//
// Column 11 (preprocessed) packs 29 one-bit flags with a 26-bit id above them
// (flag_i 2^i + id 2^29). The chip spreads it into the flag columns 12..40,
// the id's two 13-bit limbs (41, 42; 13-bit lookup) and the id (43), and
// proves the spreading: booleanity of the flags and the recomposition.
// 31 constraints per row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "holvex/v1/circuit/chip/blake3/control_fields.hpp"
#include "holvex/v1/circuit/chip/jackpot/control_fields.hpp"
#include "holvex/v1/circuit/utils/evaluator.hpp"
#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::chip::control_and_matid_packed {

using utils::evaluator::F;
using utils::row_view::RowView;

template <class V>
struct ControlRecord {
    V matmul_reset;  // column 12
    V matmul_step;   // column 13
    blake3::Blake3ControlFields<V> blake3;
    jackpot::JackpotControlFields<V> jackpot;
};

struct ControlAndMatIDPackedChip {
    static constexpr std::size_t CONSTRAINTS = 31;
    static constexpr std::size_t FIRST_COLUMN = 11;
    static constexpr std::size_t END_COLUMN = 44;
    static constexpr std::size_t NUM_FLAGS = 29;

    // Fills columns 12..43 from column 11 of the same row; the cursor is
    // placed at 11 and left at 44. The row number does not enter the result.
    static void fill_row_trace(std::size_t row_index, RowView<F>& writer);

    // Cursor at 11 on entry, at 44 on return.
    template <class E, class V = typename E::Value>
    static ControlRecord<V> eval_constraints(E& ev, RowView<const V>& view) {
        ev.small_constants();
        const V c8192 = ev.constant(F(8192));

        const V word = view.consume();
        ControlRecord<V> rec;
        rec.matmul_reset = view.consume();
        rec.matmul_step = view.consume();
        rec.blake3 = blake3::Blake3ControlFields<V>::consume_fields(view);
        rec.jackpot = jackpot::JackpotControlFields<V>::consume_fields(view);
        const std::span<const V> limbs = view.consume_n(2);

        std::array<V, NUM_FLAGS + 1> coeffs{};
        coeffs[0] = rec.matmul_reset;
        coeffs[1] = rec.matmul_step;
        const auto b = rec.blake3.to_array();
        const auto j = rec.jackpot.to_array();
        for (std::size_t i = 0; i < b.size(); ++i) coeffs[2 + i] = b[i];
        for (std::size_t i = 0; i < j.size(); ++i) coeffs[2 + b.size() + i] = j[i];
        for (std::size_t i = 0; i < NUM_FLAGS; ++i) ev.constraint_bool(coeffs[i]);
        const V id = ev.polyval(limbs, c8192);
        coeffs[NUM_FLAGS] = id;
        ev.constraint_eq(word, ev.pack_bits(std::span<const V>(coeffs)));
        ev.constraint_eq(view.consume(), id);
        return rec;
    }
};

}  // namespace holvex::v1::circuit::chip::control_and_matid_packed
