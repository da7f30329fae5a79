// BLAKE3 inside the mining STARK: the constraint primitives of one round and
// of a compression's first row.
//
// A compression takes eight rows: the first holds the initial state, each of
// the seven transitions performs one round, the eighth holds the final state.
// A state sits in a row as 264 columns: the a and c rows of BLAKE3's 4 x 4
// state matrix as packed words (one column each), the b and d rows as bit
// words (32 columns each, least significant bit first). That mix makes every
// step of G cheap:
//   - an addition is one carry constraint on packed words (the new a word is
//     a + b + m minus 0, 1 or 2 times 2^32; the new c word c + d minus 0 or
//     1 times 2^32), with b and d packed from their bits;
//   - an XOR-rotation costs no column: the rotated XOR of two bit words is a
//     permutation of indices inside one packed sum, compared with the packed
//     word it must equal (d' = rotr(d ^ a', s) is stated as
//     a' = d ^ rotl(d', s), with d' boolean).
// A row holds four states (before the round, after the column halves, after
// the column step, after the diagonal halves); the next row's first state is
// the result of the round.
//
// The carry and booleanity constraints carry no filter and hold on every row
// pair, the last row with row 0 included: the filler makes them hold on the
// rows where a compression ends too. All primitives are templates over the
// evaluator and make the same operations in the same order in every instance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::blake3::blake3_air {

using utils::evaluator::F;
using utils::row_view::Blake3StateColumns;
using utils::row_view::RowView;

inline constexpr std::array<std::uint32_t, 4> IV_LOW = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au};
inline constexpr std::uint64_t TWO_32 = std::uint64_t{1} << 32;

// Constraints per call.
inline constexpr std::size_t HALF_G_CONSTRAINTS = 68;
inline constexpr std::size_t TRANSITION_CONSTRAINTS = 16 * HALF_G_CONSTRAINTS + 8;  // 1096
inline constexpr std::size_t INIT_STATE_CONSTRAINTS = 78;

namespace detail {

inline void require_len(std::size_t len, std::size_t need) {
    if (len < need) platform::panicf("index out of bounds: the len is {} but the index is {}", len, need - 1);
}

}  // namespace detail

// sum of bits[i] * 2^i by Horner's rule from the last bit; empty packs to 0.
template <class E, class V = typename E::Value>
V packed(E& ev, std::span<const V> bits) {
    return ev.pack_bits(bits);
}

// The packed value of a XOR b over the first 32 entries of each.
template <class E, class V = typename E::Value>
V xor_32(E& ev, std::span<const V> a, std::span<const V> b) {
    detail::require_len(a.size(), 32);
    detail::require_len(b.size(), 32);
    std::array<V, 32> z{};
    for (std::size_t i = 0; i < 32; ++i) z[i] = ev.xor_bit(a[i], b[i]);
    return packed(ev, std::span<const V>(z));
}

// Booleanity of every entry of b, then cond * (e - packed(a XOR rotl(b, s))).
template <class E, class V = typename E::Value>
void xor_32_shift_if(E& ev, const V& e, std::span<const V> a, std::span<const V> b, const V& cond, std::size_t s) {
    for (const V& bit : b) ev.constraint_bool(bit);
    detail::require_len(a.size(), 32);
    std::array<V, 32> z{};
    for (std::size_t i = 0; i < 32; ++i) {
        const std::size_t j = (i + 32 - s) % 32;
        detail::require_len(b.size(), j + 1);
        z[i] = ev.xor_bit(a[i], b[j]);
    }
    const V p = packed(ev, std::span<const V>(z));
    ev.constraint_eq_if(cond, e, p);
}

// One half of G: (a, b, c, d) -> (a2, b2, c2, d2) with message word m,
// rotations (16, 12), or (8, 7) for the second half. 68 constraints: the
// a-carry, booleanity of d2, the a2/d XOR, the c-carry, booleanity of b2, the
// c2/b XOR; the XOR equalities only where filter is 1.
template <class E, class V = typename E::Value>
void half_g(E& ev, const V& a, std::span<const V> b, const V& c, std::span<const V> d, const V& m, bool second_half,
            const V& a2, std::span<const V> b2, const V& c2, std::span<const V> d2, const V& filter) {
    const std::size_t s1 = second_half ? 8 : 16;
    const std::size_t s2 = second_half ? 7 : 12;
    const V two_32 = ev.constant(F(TWO_32));
    // u = a + b + m - a2 in {0, 2^32, 2^33}; u - 2^33 is formed as (u - 2^32) - 2^32.
    const V pb = packed(ev, b);
    V u = ev.add(a, pb);
    u = ev.add(u, m);
    u = ev.sub(u, a2);
    const V u1 = ev.sub(u, two_32);
    const V u2 = ev.sub(u1, two_32);
    ev.constraint(ev.mul(ev.mul(u, u1), u2));
    xor_32_shift_if(ev, a2, d, d2, filter, s1);
    // r = c + d2 - c2 in {0, 2^32}.
    const V pd = packed(ev, d2);
    V r = ev.add(c, pd);
    r = ev.sub(r, c2);
    const V r1 = ev.sub(r, two_32);
    ev.constraint(ev.mul(r, r1));
    xor_32_shift_if(ev, c2, b, b2, filter, s2);
}

// Ties a compression's first-row state to its chaining value cv (8 packed
// words), BLAKE3's IV and the packed tweak t (counter low word | counter high
// 16 bits << 32 | flags 8 bits << 48 | block length 7 bits << 56), all under
// cond. 78 constraints.
template <class E, class V = typename E::Value>
void verify_init_state(E& ev, const Blake3StateColumns<V>& state, const V& cond, std::span<const V> cv, const V& t) {
    detail::require_len(cv.size(), 8);
    for (std::size_t k = 0; k < 4; ++k) {
        ev.constraint_eq_if(cond, state.a[k], cv[k]);
        ev.constraint_eq_if(cond, state.c[k], ev.constant(F(IV_LOW[k])));
    }
    for (std::size_t k = 0; k < 4; ++k) ev.constraint_eq_if(cond, packed(ev, state.b[k]), cv[4 + k]);
    detail::require_len(state.d[0].size(), 32);
    detail::require_len(state.d[1].size(), 16);
    detail::require_len(state.d[3].size(), 8);
    detail::require_len(state.d[2].size(), 7);
    std::array<V, 63> tweak_bits{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < 32; ++i) tweak_bits[n++] = state.d[0][i];
    for (std::size_t i = 0; i < 16; ++i) tweak_bits[n++] = state.d[1][i];
    for (std::size_t i = 0; i < 8; ++i) tweak_bits[n++] = state.d[3][i];
    for (std::size_t i = 0; i < 7; ++i) tweak_bits[n++] = state.d[2][i];
    ev.constraint_eq_if(cond, packed(ev, std::span<const V>(tweak_bits)), t);
    for (std::size_t i = 16; i < state.d[1].size(); ++i) ev.constraint(ev.mul(cond, state.d[1][i]));
    for (std::size_t i = 7; i < state.d[2].size(); ++i) ev.constraint(ev.mul(cond, state.d[2][i]));
    for (std::size_t i = 8; i < state.d[3].size(); ++i) ev.constraint(ev.mul(cond, state.d[3][i]));
}

template <class V>
struct TransitionResult {
    std::array<V, 8> out;
    Blake3StateColumns<V> group0;
};

// One round from the local row's first state to the next row's, through the
// three intermediate states of the local row (1056 columns taken from
// `local`), then the last-row constraints (under next_first, the next row's
// first-row flag) and the eight output words (b ^ d of the second and first
// state). `next` starts at the same column of the next row; its first 264
// values are read. 1096 constraints.
template <class E, class V = typename E::Value>
TransitionResult<V> blake3_eval_transition_constraints(E& ev, RowView<const V>& local, std::span<const V> m,
                                                       std::span<const V> next, const V& next_first) {
    detail::require_len(m.size(), 16);
    std::array<Blake3StateColumns<V>, 4> g;
    for (auto& s : g) s = local.consume_blake3_state();
    detail::require_len(next.size(), utils::row_view::BLAKE3_STATE_COLUMNS);
    RowView<const V> next_view(next.first(utils::row_view::BLAKE3_STATE_COLUMNS));
    const Blake3StateColumns<V> n0 = next_view.consume_blake3_state();

    const V filter = ev.sub(ev.constant(F::one()), next_first);
    for (std::size_t k = 0; k < 4; ++k) {
        half_g(ev, g[0].a[k], g[0].b[k], g[0].c[k], g[0].d[k], m[2 * k], false, g[1].a[k], g[1].b[k], g[1].c[k],
               g[1].d[k], filter);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        half_g(ev, g[1].a[k], g[1].b[k], g[1].c[k], g[1].d[k], m[2 * k + 1], true, g[2].a[k], g[2].b[k], g[2].c[k],
               g[2].d[k], filter);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t b = (k + 1) % 4, c = (k + 2) % 4, d = (k + 3) % 4;
        half_g(ev, g[2].a[k], g[2].b[b], g[2].c[c], g[2].d[d], m[8 + 2 * k], false, g[3].a[k], g[3].b[b],
               g[3].c[c], g[3].d[d], filter);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t b = (k + 1) % 4, c = (k + 2) % 4, d = (k + 3) % 4;
        half_g(ev, g[3].a[k], g[3].b[b], g[3].c[c], g[3].d[d], m[9 + 2 * k], true, n0.a[k], n0.b[b], n0.c[c],
               n0.d[d], filter);
    }
    // On a compression's last row the second state's b and d bits carry the
    // first state's a and c words, so that the outputs below are a ^ c and
    // b ^ d of the final state.
    for (std::size_t k = 0; k < 4; ++k) ev.constraint_eq_if(next_first, g[0].a[k], packed(ev, g[1].b[k]));
    for (std::size_t k = 0; k < 4; ++k) ev.constraint_eq_if(next_first, g[0].c[k], packed(ev, g[1].d[k]));

    TransitionResult<V> result{{}, g[0]};
    for (std::size_t k = 0; k < 4; ++k) result.out[k] = xor_32(ev, g[1].b[k], g[1].d[k]);
    for (std::size_t k = 0; k < 4; ++k) result.out[4 + k] = xor_32(ev, g[0].b[k], g[0].d[k]);
    return result;
}

}  // namespace holvex::circuit::chip::blake3::blake3_air
