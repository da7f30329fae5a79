// Building blocks of the scalar fast Poseidon kernel (internal).
//
// Values are raw 64-bit representatives of Goldilocks elements (possibly
// non-canonical). Every helper here is branch-light and allocation-free so
// that the fully unrolled permutation keeps its state in registers.
#pragma once

#include <cstdint>

#include "trovek/field/goldilocks_field.hpp"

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

}  // namespace trovek::hash::poseidon::detail
