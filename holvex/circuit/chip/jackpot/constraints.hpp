// The jackpot constraints: columns 1284..1335.
//
//   1284..1287  buffer B: four accumulators, rotating one place per row and
//               reloaded from the matmul accumulators on an end row
//   1288..1303  transcript words W after this row
//   1304..1335  bits of the working value x
// Each fold step is x = x XOR B[0] (Xor rows, B[0] a signed 32-bit value),
// x = rotl25(x) (Unrotate rows, undoing three rotl13) or x = rotl13(W[word])
// (Start rows); the selected word becomes x, rotl19(x) or rotl6(x). The word
// and the rotation come from the next row's two-hot codes through degree-2
// indicators, so a word selector costs eight columns. Rotations are index
// permutations of the bit columns. 72 constraints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/circuit/chip/jackpot/control_fields.hpp"
#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::jackpot::constraints {

using utils::evaluator::F;

inline constexpr std::size_t CONSTRAINTS = 72;
inline constexpr std::size_t FIRST_COLUMN = 1284;
inline constexpr std::size_t END_COLUMN = 1336;
inline constexpr std::size_t COL_BUFFER = 1284;
inline constexpr std::size_t COL_WORDS = 1288;
inline constexpr std::size_t COL_BITS = 1304;
// Control columns of the next row.
inline constexpr std::size_t COL_START = 28;
inline constexpr std::size_t COL_XOR = 29;
inline constexpr std::size_t COL_UNROTATE = 30;
inline constexpr std::size_t COL_ROTATION = 31;
inline constexpr std::size_t COL_CODE = 34;

// sum of seq[j] 2^j for seq = bits[s..len] then bits[0..s], s = rotation mod
// 32: with 32 bits, the value rotated right by s.
template <class E, class V = typename E::Value>
V bits_to_u32(E& ev, std::span<const V> bits, std::size_t len, std::size_t rotation) {
    const std::size_t s = rotation % 32;
    if (len < s || len > bits.size() || len > 32) {
        platform::panicf("bits_to_u32: rotation {} does not fit {} bits", s, len);
    }
    std::array<V, 32> seq{};
    std::size_t n = 0;
    for (std::size_t i = s; i < len; ++i) seq[n++] = bits[i];
    for (std::size_t i = 0; i < s; ++i) seq[n++] = bits[i];
    return ev.pack_bits(std::span<const V>(seq).first(n));
}

// Cursor at 1284 on entry, at 1336 on return. acc: the matmul chip's local
// accumulators; ctl: the local control record (only its is_end is used, the
// other flags come from the next row).
template <class E, class Frame, class V = typename E::Value>
void eval_constraints(E& ev, const Frame& frame, utils::row_view::RowView<const V>& view, std::span<const V> acc,
                      const logic::JackpotControlFields<V>& ctl) {
    const auto next = frame.get_next_values();
    const std::span<const V> nrow(next);
    const std::span<const V> b = view.consume_n(4);
    const std::span<const V> w = view.consume_n(16);
    const std::span<const V> x = view.consume_n(32);
    const std::span<const V> nb = nrow.subspan(COL_BUFFER, 4);
    const std::span<const V> nw = nrow.subspan(COL_WORDS, 16);
    const std::span<const V> nx = nrow.subspan(COL_BITS, 32);

    // 1. Buffer rotation, reloaded on an end row.
    for (std::size_t i = 0; i < 4; ++i) {
        const V& shifted = nb[(i + 1) % 4];
        ev.constraint_eq(b[i], ev.mad(ctl.is_end, ev.sub(acc[i], shifted), shifted));
    }
    // 2. The words start at zero.
    for (std::size_t i = 0; i < 16; ++i) ev.constraint_first_row(w[i]);
    // 3. The next working value, and rotated left by 19 and by 6.
    const V x1 = bits_to_u32(ev, nx, 32, 0);
    const V r19 = bits_to_u32(ev, nx, 32, 13);
    const V r6 = bits_to_u32(ev, nx, 32, 26);
    // 4. A Start row loads rotl13 of its word.
    const auto ind_lo = utils::trace_utils::degree_2_indicators<16>(ev, nrow.subspan(COL_CODE, 8), 0);
    const auto ind_hi = utils::trace_utils::degree_2_indicators<16>(ev, nrow.subspan(COL_CODE, 8), 16);
    const V s0 = ev.inner_product(std::span<const V>(ind_lo), nw);
    const V s1 = ev.inner_product(std::span<const V>(ind_hi), nw);
    ev.constraint(ev.msub(nrow[COL_START], r19, s0));
    // 5. Only the selected word of a fold step changes.
    const V one = ev.constant(F::one());
    for (std::size_t i = 0; i < 16; ++i) {
        // Named steps: argument order is up to the compiler, the circuit's
        // call order is not.
        const V keep = ev.sub(one, ind_hi[i]);
        const V change = ev.sub(w[i], nw[i]);
        ev.constraint_transition(ev.mul(keep, change));
    }
    // 6. The selected word is the working value, stored with its rotation.
    const auto rot = utils::trace_utils::degree_2_indicators<3>(ev, nrow.subspan(COL_ROTATION, 2), 0);
    const std::array<V, 3> stored = {x1, r19, r6};
    const V chosen = ev.inner_product(std::span<const V>(rot), std::span<const V>(stored));
    ev.constraint(ev.sub(chosen, ev.add(s0, s1)));
    // 7. The working value's bits.
    for (std::size_t i = 0; i < 32; ++i) ev.constraint_bool(x[i]);
    // 8. Xor rows: x' = x XOR B[0], B[0] read as a signed 32-bit value.
    std::array<V, 32> z{};
    for (std::size_t i = 0; i < 32; ++i) z[i] = ev.xor_bit(x[i], nx[i]);
    const V low = ev.pack_bits(std::span<const V>(z).first(31));
    const V d = ev.sub(low, ev.mul(z[31], ev.constant(F(std::uint64_t{1} << 31))));
    ev.constraint_eq_if(nrow[COL_XOR], d, b[0]);
    // 9. Unrotate rows: x' = rotl25(x).
    ev.constraint_eq_if(nrow[COL_UNROTATE], bits_to_u32(ev, x, 32, 39), x1);
}

}  // namespace holvex::circuit::chip::jackpot::constraints
