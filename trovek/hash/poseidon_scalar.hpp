// Building blocks of the scalar fast Poseidon kernel (internal).
//
// Values are raw 64-bit representatives of Goldilocks elements (possibly
// non-canonical). Every helper here is branch-light and allocation-free so
// that the fully unrolled permutation keeps its state in registers.
#pragma once

#include <cstdint>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/hash/poseidon_circulant.hpp"

namespace trovek::hash::poseidon::detail {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

inline constexpr u64 EPS = field::GoldilocksField::EPSILON;  // 2^64 mod p

// a + b for b < p (a any representative): one overflow correction suffices,
// since a + b - 2^64 + eps <= p - 2 + eps < 2^64.
// Corrections are masks, not branches: carries are data-dependent and
// close to random, so branches would mispredict half the time.
[[gnu::always_inline]] inline u64 add_canonical(u64 a, u64 b) {
    u64 s;
    const bool carry = __builtin_add_overflow(a, b, &s);
    return s + (EPS & -static_cast<u64>(carry));
}

// x mod p for a 128-bit x = lo + 2^64 (hh 2^32 + hl): 2^96 = -1 and
// 2^64 = eps, so x = lo - hh + hl eps (mod p).
[[gnu::always_inline]] inline u64 reduce128(u128 x) {
    const u64 lo = static_cast<u64>(x);
    const u64 hi = static_cast<u64>(x >> 64);
    const u64 hh = hi >> 32;
    const u64 hl = hi & EPS;
    u64 t0;
    const bool borrow = __builtin_sub_overflow(lo, hh, &t0);
    t0 -= EPS & -static_cast<u64>(borrow);  // wrapped by 2^64 = eps: subtract eps once more
    const u64 t1 = (hl << 32) - hl;        // hl eps < 2^64
    u64 t2;
    const bool carry = __builtin_add_overflow(t0, t1, &t2);
    return t2 + (EPS & -static_cast<u64>(carry));
}

// x mod p for x = lo + hi 2^64 with hi < 2^32: hi 2^64 = hi eps (mod p) and
// lo + hi eps overflows at most once.
[[gnu::always_inline]] inline u64 reduce_small_hi(u64 lo, u64 hi) {
    u64 s;
    const bool carry = __builtin_add_overflow(lo, hi * EPS, &s);
    return s + (EPS & -static_cast<u64>(carry));
}

[[gnu::always_inline]] inline u64 mul(u64 a, u64 b) { return reduce128(static_cast<u128>(a) * b); }

[[gnu::always_inline]] inline u64 sbox(u64 x) {
    const u64 x2 = mul(x, x);
    const u64 x3 = mul(x2, x);
    const u64 x4 = mul(x2, x2);
    return mul(x3, x4);
}

// A sum of 128-bit products, kept exactly as 128 bits plus a count of
// wrap-arounds (each wrap is 2^128 = -2^32 mod p).
struct Acc192 {
    u128 v = 0;
    u64 wraps = 0;

    [[gnu::always_inline]] void add(u128 x) {
        const u128 t = v + x;
        wraps += t < v;
        v = t;
    }
    [[gnu::always_inline]] u64 reduce() const {
        // wraps < 2^32 here, so wraps << 32 < p is a canonical value.
        const field::GoldilocksField r(reduce128(v));
        return (r - field::GoldilocksField(wraps << 32)).value;
    }
};

[[gnu::always_inline]] inline void constant_layer(u64 (&s)[12], std::size_t round) {
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = add_canonical(s[i], poseidon_constants::ROUND_CONSTANTS[12 * round + i]);
}

[[gnu::always_inline]] inline void sbox_layer(u64 (&s)[12]) {
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = sbox(s[i]);
}

// The MDS layer on the 32-bit halves of each element: every coefficient is
// below 64, so the circulant sums of the halves are exact integers below
// 2^42 (computed in the split form of poseidon_circulant.hpp); the halves
// are recombined as lo + 2^32 hi < 2^75 and reduced once per output.
[[gnu::always_inline]] inline void mds_layer(u64 (&s)[12]) {
    using circulant::i64;
    i64 lo[12], hi[12];
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) {
        lo[i] = static_cast<i64>(s[i] & 0xffffffffull);
        hi[i] = static_cast<i64>(s[i] >> 32);
    }
    i64 yl[12], yh[12];
    circulant::correlate12<i64, circulant::ScalarOps>(lo, yl);
    circulant::correlate12<i64, circulant::ScalarOps>(hi, yh);
#pragma GCC unroll 12
    for (std::size_t r = 0; r < 12; ++r) {
        const u64 sl = static_cast<u64>(yl[r]) + poseidon_constants::MDS_DIAGONAL[r] * static_cast<u64>(lo[r]);
        const u64 sh = static_cast<u64>(yh[r]) + poseidon_constants::MDS_DIAGONAL[r] * static_cast<u64>(hi[r]);
        // sl, sh < 13 * 64 * 2^32 < 2^42: lo + 2^32 hi < 2^75.
        const u128 x = (static_cast<u128>(sh) << 32) + sl;
        s[r] = reduce_small_hi(static_cast<u64>(x), static_cast<u64>(x >> 64));
    }
}

// Four full rounds; Mds is the MDS layer to use (scalar or SIMD; all give
// congruent results).
template <void (*Mds)(u64 (&)[12])>
[[gnu::always_inline]] inline void full_rounds_raw(u64 (&s)[12], std::size_t& round) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < HALF_N_FULL_ROUNDS; ++k) {
        constant_layer(s, round);
        sbox_layer(s);
        Mds(s);
        ++round;
    }
}

[[gnu::always_inline]] inline void partial_rounds_raw(u64 (&s)[12]) {
    // Set-up: first-round constants, then elements 1..11 times the dense matrix.
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = add_canonical(s[i], poseidon_constants::PARTIAL_FIRST_ROUND_CONSTANTS[i]);
    u64 t[12];
    t[0] = s[0];
#pragma GCC unroll 11
    for (std::size_t col = 1; col < 12; ++col) {
        Acc192 acc;
#pragma GCC unroll 11
        for (std::size_t row = 1; row < 12; ++row) {
            acc.add(static_cast<u128>(s[row]) * poseidon_constants::PARTIAL_INITIAL_MATRIX[(row - 1) * 11 + (col - 1)]);
        }
        t[col] = acc.reduce();
    }
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = t[i];

#pragma GCC unroll 22
    for (std::size_t r = 0; r < N_PARTIAL_ROUNDS; ++r) {
        // The W_HAT terms of elements 1..11 do not wait for the S-box of
        // element 0: summing them first keeps the serial chain of the
        // partial rounds to the S-box, one product and one reduction.
        Acc192 d;
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) d.add(static_cast<u128>(s[j]) * poseidon_constants::PARTIAL_ROUND_W_HAT[r * 11 + j - 1]);
        const u64 s0 = add_canonical(sbox(s[0]), poseidon_constants::PARTIAL_ROUND_CONSTANTS[r]);
        d.add(static_cast<u128>(s0) * 25);
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) {
            // s0 V + s[j] <= (2^64 - 1)(p - 1) + 2^64 - 1 < 2^128.
            s[j] = reduce128(static_cast<u128>(s0) * poseidon_constants::PARTIAL_ROUND_V[r * 11 + j - 1] + s[j]);
        }
        s[0] = d.reduce();
    }
}

// The whole fast-form permutation over raw words, with canonical output
// words, so that every kernel built on it returns the same bits.
template <void (*Mds)(u64 (&)[12])>
[[gnu::always_inline]] inline State permute_with(const State& input) {
    u64 s[12];
    for (std::size_t i = 0; i < 12; ++i) s[i] = input[i].value;
    std::size_t round = 0;
    full_rounds_raw<Mds>(s, round);
    partial_rounds_raw(s);
    round += N_PARTIAL_ROUNDS;
    full_rounds_raw<Mds>(s, round);
    State out;
    for (std::size_t i = 0; i < 12; ++i) out[i] = GoldilocksField(GoldilocksField(s[i]).canonical());
    return out;
}

}  // namespace trovek::hash::poseidon::detail
