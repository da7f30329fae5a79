// The version-1 jackpot chip's constraints: columns 1278..1329.
//
//   1278..1281  buffer v: the segment end's accumulators, rotated one place
//               per row going back
//   1282..1297  transcript words J after the row's fold step
//   1298..1329  bits of the running word x
// Load rows set x = rotl(J[i], 13); xor rows x ^= v[0] of the row before;
// rotate rows x = rotl(x, 25); xor and rotate rows store x, rotr(x, 13) or
// rotr(x, 26) into J[i]. The word is chosen through degree-2 indicators of
// the next row's selector code. 72 constraints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/circuit/chip/jackpot/constraints.hpp"
#include "holvex/v1/circuit/chip/jackpot/control_fields.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/utils/air_utils.hpp"
#include "holvex/v1/circuit/utils/evaluator.hpp"

namespace holvex::v1::circuit::chip::jackpot::constraints {

using utils::evaluator::F;

inline constexpr std::size_t CONSTRAINTS = 72;
inline constexpr std::size_t FIRST_COLUMN = lumra_layout::COL_JACKPOT;
inline constexpr std::size_t END_COLUMN = 1330;
// Control columns of the next row.
inline constexpr std::size_t COL_IS_LOAD = 26;
inline constexpr std::size_t COL_IS_XOR = 27;
inline constexpr std::size_t COL_IS_ROTATE = 28;
inline constexpr std::size_t COL_FORM_PLAIN = 29;
inline constexpr std::size_t COL_FORM_ROTR13 = 30;
inline constexpr std::size_t COL_FORM_ROTR26 = 31;
inline constexpr std::size_t COL_SELECTOR = 33;

// The 32 bits read from position r & 31 on, wrapping: x rotated right by r.
template <class E, class V = typename E::Value>
V bits_to_u32(E& ev, std::span<const V> bits, std::size_t r) {
    return holvex::circuit::chip::jackpot::constraints::bits_to_u32(ev, bits, 32, r);
}

// Cursor at 1278 on entry, at 1330 on return. acc: the matmul chip's four
// local accumulators; ctl: the local control record (its is_segment_end is
// used, the step flags come from the next row).
template <class E, class Frame, class V = typename E::Value>
void eval_constraints(E& ev, const Frame& frame, utils::row_view::RowView<const V>& view,
                      const JackpotControlFields<V>& ctl, std::span<const V> acc) {
    if (acc.size() < 4) platform::panicf("index out of bounds: the len is {} but the index is 3", acc.size());
    const auto next = frame.get_next_values();
    const std::span<const V> nrow(next);
    const std::span<const V> nv = nrow.subspan(lumra_layout::COL_JACKPOT, 4);
    const std::span<const V> nj = nrow.subspan(lumra_layout::COL_JACKPOT_WORDS, 16);
    const std::span<const V> nbits = nrow.subspan(lumra_layout::COL_JACKPOT_BITS, 32);

    const std::span<const V> v = view.consume_n(4);
    for (std::size_t j = 0; j < 4; ++j) {
        const V& shifted = nv[(j + 1) % 4];
        ev.constraint_eq(v[j], ev.mad(ctl.is_segment_end, ev.sub(acc[j], shifted), shifted));
    }
    const std::span<const V> words = view.consume_n(16);
    for (std::size_t j = 0; j < 16; ++j) ev.constraint_first_row(words[j]);

    const V x0 = bits_to_u32(ev, nbits, 0);
    const V x13 = bits_to_u32(ev, nbits, 13);
    const V x26 = bits_to_u32(ev, nbits, 26);

    const std::span<const V> sel = nrow.subspan(COL_SELECTOR, 8);
    const auto ind0 = utils::air_utils::degree_2_indicators<16>(ev, sel, 0);
    const V load = ev.inner_product(std::span<const V>(ind0), nj);
    ev.constraint(ev.msub(nrow[COL_IS_LOAD], x13, load));

    const auto ind1 = utils::air_utils::degree_2_indicators<16>(ev, sel, 16);
    const V store = ev.inner_product(std::span<const V>(ind1), nj);
    const V one = ev.constant(F::one());
    for (std::size_t j = 0; j < 16; ++j) {
        // Named steps: argument order is up to the compiler, the circuit's
        // call order is not.
        const V keep = ev.sub(one, ind1[j]);
        const V change = ev.sub(words[j], nj[j]);
        ev.constraint_transition(ev.mul(keep, change));
    }

    V formed = ev.mul(nrow[COL_FORM_PLAIN], x0);
    formed = ev.mad(nrow[COL_FORM_ROTR13], x13, formed);
    formed = ev.mad(nrow[COL_FORM_ROTR26], x26, formed);
    ev.constraint(ev.sub(formed, ev.add(store, load)));

    const std::span<const V> bits = view.consume_n(32);
    for (std::size_t i = 0; i < 32; ++i) ev.constraint_bool(bits[i]);

    std::array<V, 32> t{};
    for (std::size_t i = 0; i < 32; ++i) t[i] = ev.xor_bit(bits[i], nbits[i]);
    const V low = ev.pack_bits(std::span<const V>(t).first(31));
    const V y = ev.sub(low, ev.mul(t[31], ev.constant(F(std::uint64_t{1} << 31))));
    ev.constraint_eq_if(nrow[COL_IS_XOR], y, v[0]);

    ev.constraint_eq_if(nrow[COL_IS_ROTATE], bits_to_u32(ev, bits, 39), x0);
}

}  // namespace holvex::v1::circuit::chip::jackpot::constraints
