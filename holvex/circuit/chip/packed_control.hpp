// The packed control and matrix-id chip: columns 11..49.
//
// Column 11 (preprocessed) packs 30 one-bit flags with a 26-bit matrix id
// above them (flag_i * 2^i + id * 2^30); column 45 (preprocessed) packs the
// two 26-bit halves of a routing word. The chip spreads both into witness
// columns that low-degree constraints use directly (30 flag columns 12..41,
// the id as two 13-bit limbs 42, 43 and as a value 44, the routing word as
// four 13-bit limbs 46..49) and proves the spreading faithful: booleanity of
// the flags plus the recomposition of both words. The limbs are range-checked
// by the 13-bit lookup, so each word has exactly one decomposition.
//
// 33 constraints per row. The control record hands the flags on to the BLAKE3
// chip and the jackpot constraints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "holvex/circuit/chip/blake3/control_fields.hpp"
#include "holvex/circuit/chip/jackpot/control_fields.hpp"
#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::packed_control {

using utils::evaluator::F;
using utils::row_view::RowView;

template <class V>
struct ControlRecord {
    blake3::logic::Blake3ControlFields<V> blake3;
    V matmul_reset;  // column 12
    V matmul_step;   // column 13
    jackpot::logic::JackpotControlFields<V> jackpot;
};

struct ControlAndMatIDPackedChip {
    static constexpr std::size_t CONSTRAINTS = 33;
    static constexpr std::size_t FIRST_COLUMN = 11;
    static constexpr std::size_t END_COLUMN = 50;

    // Fills columns 12..44 and 46..49 of a row holding its preprocessed
    // columns; places the cursor at 12 and leaves it at 50.
    static void fill_row_trace(RowView<F>& view, std::size_t row_index);

    // Cursor at 11 on entry, at 50 on return.
    template <class E, class V = typename E::Value>
    static ControlRecord<V> eval_constraints(E& ev, RowView<const V>& view) {
        // The circuit form creates its constants in this order before any column.
        ev.small_constants();
        const V c8192 = ev.constant(F(8192));
        const V c2_26 = ev.constant(F(std::uint64_t{1} << 26));

        const V c11 = view.consume();
        ControlRecord<V> rec;
        rec.matmul_reset = view.consume();
        rec.matmul_step = view.consume();
        rec.blake3 = blake3::logic::Blake3ControlFields<V>::consume_fields(view);
        rec.jackpot = jackpot::logic::JackpotControlFields<V>::consume_fields(view);
        const std::array<V, 2> id_limbs = {view.consume(), view.consume()};

        // The flags in column order, then the id: the coefficients of the word.
        const auto& b = rec.blake3;
        const auto& j = rec.jackpot;
        std::array<V, 31> word = {rec.matmul_reset, rec.matmul_step, b.use_job_key, b.use_jackpot_key, b.is_hash_a,
                                  b.is_hash_b, b.is_hash_routing, b.is_jackpot_hash, b.import_cv, b.is_first_round,
                                  b.is_last_round, b.is_msg_bits[0], b.is_msg_bits[1], b.is_msg_bits[2],
                                  b.check_routing_lo, b.check_routing_hi, j.start, j.xor_op, j.unrotate,
                                  j.rotation[0], j.rotation[1], j.is_end, j.code[0], j.code[1], j.code[2],
                                  j.code[3], j.code[4], j.code[5], j.code[6], j.code[7], V{}};
        for (std::size_t i = 0; i < 30; ++i) ev.constraint_bool(word[i]);
        const V id = ev.polyval(std::span<const V>(id_limbs), c8192);
        word[30] = id;
        ev.constraint_eq(c11, ev.pack_bits(std::span<const V>(word)));
        ev.constraint_eq(view.consume(), id);

        const V c45 = view.consume();
        const std::array<V, 2> lo_limbs = {view.consume(), view.consume()};
        const std::array<V, 2> hi_limbs = {view.consume(), view.consume()};
        const V lo = ev.polyval(std::span<const V>(lo_limbs), c8192);
        const V hi = ev.polyval(std::span<const V>(hi_limbs), c8192);
        const std::array<V, 2> halves = {lo, hi};
        ev.constraint_eq(c45, ev.polyval(std::span<const V>(halves), c2_26));
        rec.blake3.routing_lo = lo;
        rec.blake3.routing_hi = hi;
        return rec;
    }
};

}  // namespace holvex::circuit::chip::packed_control
