// Eight-lane AVX-512 Poseidon batch kernel (compiled for AVX-512F, DQ and
// IFMA only inside this file's target region; called only after a run-time CPU check
// and a start-up comparison with the scalar kernel).
//
// Eight independent states, one per 64-bit lane: lane l of vector i holds
// element i of state l, and the fast form of the permutation runs vertically,
// as in the four-lane AVX2 kernel. AVX-512 adds what makes the lane form
// cheap: unsigned comparisons straight into mask registers and masked adds,
// so every carry or borrow correction is two instructions.
//
// The words inside the permutation may differ from the scalar kernel's
// (reductions are deferred where the bounds allow), but every value is
// congruent to the scalar one and the output is canonical, so the result is
// word-identical.
//  - Dot products (the dense initial matrix, the W_HAT row of each partial
//    round) are built with the 52-bit multiply-add into columns that need
//    no carry handling, and reduced once per sum (2^64 = eps, 2^96 = -1,
//    2^128 = -2^32 mod p).
//  - The V update of a partial round, s[j] + s0 V[j] < 2^128, is reduced once.
//  - The full-round MDS works on the 32-bit halves of each element (every
//    coefficient is below 64) in the split circulant form of
//    poseidon_circulant.hpp (products by small constants with vpmullq) and
//    reduces once per output.
// GCC 12's AVX-512 headers self-initialise their "undefined" vectors, which
// its own -Wuninitialized reports at every masked operation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "trovek/hash/poseidon_kernels.hpp"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512ifma")
// clang ignores GCC's target pragma; its own attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512ifma"))), apply_to = function)
#endif

// Included inside the target region so that the split circulant's templates
// are compiled for AVX-512 and inline the lane operations below.
#include "trovek/hash/poseidon_circulant.hpp"

namespace trovek::hash::poseidon::kernels {

namespace circulant = poseidon::detail::circulant;
using u64 = std::uint64_t;
inline constexpr u64 EPS = field::GoldilocksField::EPSILON;  // 2^64 mod p

namespace {
namespace lanes8 {

using V = __m512i;
using M = __mmask8;

[[gnu::always_inline]] inline V set1(u64 x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
[[gnu::always_inline]] inline V eps() { return set1(EPS); }
[[gnu::always_inline]] inline M ltu(V a, V b) { return _mm512_cmplt_epu64_mask(a, b); }
[[gnu::always_inline]] inline V add_eps_if(V x, M m) { return _mm512_mask_add_epi64(x, m, x, eps()); }
[[gnu::always_inline]] inline V sub_eps_if(V x, M m) { return _mm512_mask_sub_epi64(x, m, x, eps()); }

// a + b for b < p: one overflow correction.
[[gnu::always_inline]] inline V add_canonical(V a, V b) {
    const V s = _mm512_add_epi64(a, b);
    return add_eps_if(s, ltu(s, a));
}

// Full 64 x 64 -> 128-bit product from four 32 x 32 products; b_hi is b's
// high half moved down (precomputed for constants). Every partial sum stays
// below 2^64.
//
// High halves are moved down by a shuffle where only the multiplier reads
// them (it ignores the upper half), which leaves the shift units to the rest.
[[gnu::always_inline]] inline V high_halves(V x) { return _mm512_shuffle_epi32(x, _MM_PERM_DDBB); }

[[gnu::always_inline]] inline void mul_wide(V a, V b, V b_hi, V& hi, V& lo) {
    const V a_hi = high_halves(a);
    const V ll = _mm512_mul_epu32(a, b);
    const V lh = _mm512_mul_epu32(a, b_hi);
    const V hl = _mm512_mul_epu32(a_hi, b);
    const V hh = _mm512_mul_epu32(a_hi, b_hi);
    const V t = _mm512_add_epi64(_mm512_srli_epi64(ll, 32), lh);
    const V u = _mm512_add_epi64(_mm512_and_si512(t, eps()), hl);
    lo = _mm512_mask_blend_epi32(0xaaaa, ll, _mm512_slli_epi64(u, 32));
    hi = _mm512_add_epi64(hh, _mm512_add_epi64(_mm512_srli_epi64(t, 32), _mm512_srli_epi64(u, 32)));
}

// hi 2^64 + lo mod p (any 128-bit value): lo - hh + hl eps, with
// hi = hh 2^32 + hl.
[[gnu::always_inline]] inline V reduce(V hi, V lo) {
    const V hh = _mm512_srli_epi64(hi, 32);
    const V t0 = sub_eps_if(_mm512_sub_epi64(lo, hh), ltu(lo, hh));
    const V t1 = _mm512_mul_epu32(hi, eps());  // hl eps: the multiplier reads only the low half
    const V t2 = _mm512_add_epi64(t0, t1);
    return add_eps_if(t2, ltu(t2, t1));
}

[[gnu::always_inline]] inline V mul(V a, V b) {
    V hi, lo;
    mul_wide(a, b, high_halves(b), hi, lo);
    return reduce(hi, lo);
}

[[gnu::always_inline]] inline V sbox(V x) {
    const V x2 = mul(x, x);
    const V x3 = mul(x2, x);
    const V x4 = mul(x2, x2);
    return mul(x3, x4);
}

// A sum of products of lane values by constants, kept unreduced in three
// columns of weight 1, 2^52 and 2^104 and built by the 52-bit multiply-add
// (IFMA): a value a = a0 + 2^52 a1 (a0 < 2^52, a1 < 2^12) times a constant
// k = k0 + 2^52 k1 adds lo52(a0 k0) to col0; hi52(a0 k0), lo52(a0 k1) and
// lo52(a1 k0) to col1; hi52(a0 k1), hi52(a1 k0) and a1 k1 (< 2^24) to col2.
// Every addend is below 2^52, so with at most 16 terms no column
// overflows, and no carry is handled until the one reduction at the end.
// Two sets of columns halve the chains of dependent multiply-adds.
struct Split {
    V a0, a1;
};

[[gnu::always_inline]] inline Split split52(V a) {
    return Split{_mm512_and_si512(a, set1((1ull << 52) - 1)), _mm512_srli_epi64(a, 52)};
}

struct Acc {
    V col0[2], col1[2], col2[2];
    unsigned next = 0;

    [[gnu::always_inline]] static Acc zero() {
        const V z = _mm512_setzero_si512();
        return Acc{{z, z}, {z, z}, {z, z}, 0};
    }

    [[gnu::always_inline]] void add_product(Split a, u64 k) {
        const V k0 = set1(k & ((1ull << 52) - 1));
        const V k1 = set1(k >> 52);
        const unsigned i = next;
        next ^= 1;
        col0[i] = _mm512_madd52lo_epu64(col0[i], a.a0, k0);
        col1[i] = _mm512_madd52hi_epu64(col1[i], a.a0, k0);
        col1[i] = _mm512_madd52lo_epu64(col1[i], a.a0, k1);
        col1[i] = _mm512_madd52lo_epu64(col1[i], a.a1, k0);
        col2[i] = _mm512_madd52hi_epu64(col2[i], a.a0, k1);
        col2[i] = _mm512_madd52hi_epu64(col2[i], a.a1, k0);
        col2[i] = _mm512_madd52lo_epu64(col2[i], a.a1, k1);
    }

    // col0 + 2^52 col1 + 2^104 col2 mod p, with col0 < 2^56, col1 < 2^58
    // and col2 < 2^30: the low word lo = col0 + (col1 << 52) (carry c), the
    // high word col1 >> 12 + (col2 mod 2^24) << 40 + c (carry c'), and the
    // rest, (col2 >> 24 + c') 2^128 = -(col2 >> 24 + c') 2^32 mod p,
    // subtracted at the end.
    [[gnu::always_inline]] V reduce() const {
        const V c0 = _mm512_add_epi64(col0[0], col0[1]);
        const V c1 = _mm512_add_epi64(col1[0], col1[1]);
        const V c2 = _mm512_add_epi64(col2[0], col2[1]);
        const V shifted = _mm512_slli_epi64(c1, 52);
        const V lo = _mm512_add_epi64(c0, shifted);
        const V c2_low = _mm512_slli_epi64(c2, 40);
        V hi = _mm512_add_epi64(_mm512_srli_epi64(c1, 12), c2_low);
        V top = _mm512_srli_epi64(c2, 24);
        top = _mm512_mask_add_epi64(top, ltu(hi, c2_low), top, set1(1));
        const M carry = ltu(lo, shifted);
        const V hi1 = _mm512_mask_add_epi64(hi, carry, hi, set1(1));
        top = _mm512_mask_add_epi64(top, _mm512_kand(carry, _mm512_cmpeq_epu64_mask(hi1, _mm512_setzero_si512())), top,
                                    set1(1));
        const V r = lanes8::reduce(hi1, lo);
        const V top32 = _mm512_slli_epi64(top, 32);                  // < 2^39
        return sub_eps_if(_mm512_sub_epi64(r, top32), ltu(r, top32));  // a wrapped value is >= 2^64 - 2^39
    }
};

// Lane arithmetic for the split circulant (+ and - are the vector
// extension's 64-bit lane operations on __m512i).
struct LaneOps {
    [[gnu::always_inline]] static V mulc(V a, circulant::i64 c) {
        return _mm512_mullo_epi64(a, _mm512_set1_epi64(static_cast<long long>(c)));
    }
    [[gnu::always_inline]] static V half(V a) { return _mm512_srli_epi64(a, 1); }
};

[[gnu::always_inline]] inline void mds_layer(V (&s)[12]) {
    namespace c = poseidon_constants;
    V lo[12], hi[12];
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) {
        lo[i] = _mm512_and_si512(s[i], eps());
        hi[i] = _mm512_srli_epi64(s[i], 32);
    }
    V yl[12], yh[12];
    circulant::correlate12<V, LaneOps>(lo, yl);
    circulant::correlate12<V, LaneOps>(hi, yh);
#pragma GCC unroll 12
    for (std::size_t r = 0; r < 12; ++r) {
        V sl = yl[r], sh = yh[r];
        if (c::MDS_DIAGONAL[r] != 0) {  // resolved at compile time: the loop is unrolled
            const V d = set1(c::MDS_DIAGONAL[r]);
            sl = _mm512_add_epi64(sl, _mm512_mul_epu32(lo[r], d));
            sh = _mm512_add_epi64(sh, _mm512_mul_epu32(hi[r], d));
        }
        // sl, sh < 2^42: x = sl + 2^32 sh < 2^75 as (xhi, xlo), then xlo + xhi eps.
        const V xlo = _mm512_add_epi64(sl, _mm512_slli_epi64(sh, 32));
        const V xhi = _mm512_mask_add_epi64(_mm512_srli_epi64(sh, 32), ltu(xlo, sl), _mm512_srli_epi64(sh, 32), set1(1));
        const V add = _mm512_mul_epu32(xhi, eps());  // xhi < 2^12
        const V sum = _mm512_add_epi64(xlo, add);
        s[r] = add_eps_if(sum, ltu(sum, add));
    }
}

[[gnu::always_inline]] inline void full_rounds(V (&s)[12], std::size_t& round) {
    namespace c = poseidon_constants;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < HALF_N_FULL_ROUNDS; ++k) {
#pragma GCC unroll 12
        for (std::size_t i = 0; i < 12; ++i) s[i] = sbox(add_canonical(s[i], set1(c::ROUND_CONSTANTS[12 * round + i])));
        mds_layer(s);
        ++round;
    }
}

[[gnu::always_inline]] inline void partial_rounds(V (&s)[12]) {
    namespace c = poseidon_constants;
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = add_canonical(s[i], set1(c::PARTIAL_FIRST_ROUND_CONSTANTS[i]));
    V t[12];
    t[0] = s[0];
    Split parts[12];
#pragma GCC unroll 11
    for (std::size_t row = 1; row < 12; ++row) parts[row] = split52(s[row]);
#pragma GCC unroll 11
    for (std::size_t col = 1; col < 12; ++col) {
        Acc acc = Acc::zero();
#pragma GCC unroll 11
        for (std::size_t row = 1; row < 12; ++row) {
            acc.add_product(parts[row], c::PARTIAL_INITIAL_MATRIX[(row - 1) * 11 + (col - 1)]);
        }
        t[col] = acc.reduce();
    }
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = t[i];

    for (std::size_t r = 0; r < N_PARTIAL_ROUNDS; ++r) {
        // The W_HAT terms of elements 1..11 first: they do not wait for the
        // S-box of element 0, which is the serial chain of these rounds.
        Acc d = Acc::zero();
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) d.add_product(split52(s[j]), c::PARTIAL_ROUND_W_HAT[r * 11 + j - 1]);
        const V s0 = add_canonical(sbox(s[0]), set1(c::PARTIAL_ROUND_CONSTANTS[r]));
        d.add_product(split52(s0), c::MDS_CIRCULANT[0] + c::MDS_DIAGONAL[0]);
        const V s0_hi = high_halves(s0);
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) {
            // s0 V + s[j] < 2^128, reduced once.
            const u64 v = c::PARTIAL_ROUND_V[r * 11 + j - 1];
            V hi, lo;
            mul_wide(set1(v), s0, s0_hi, hi, lo);
            const V lo2 = _mm512_add_epi64(lo, s[j]);
            hi = _mm512_mask_add_epi64(hi, ltu(lo2, lo), hi, set1(1));
            s[j] = reduce(hi, lo2);
        }
        s[0] = d.reduce();
    }
}

void permute8(State* st) {
    static_assert(sizeof(State) == 96);
    auto* words = reinterpret_cast<long long*>(st);
    // Element i of state l sits at word 12 l + i.
    const V index = _mm512_setr_epi64(0, 12, 24, 36, 48, 60, 72, 84);
    V s[12];
    for (std::size_t i = 0; i < 12; ++i) s[i] = _mm512_i64gather_epi64(index, words + i, 8);
    std::size_t round = 0;
    full_rounds(s, round);
    partial_rounds(s);
    round += N_PARTIAL_ROUNDS;
    full_rounds(s, round);
    const V p = set1(field::GoldilocksField::ORDER);
    for (std::size_t i = 0; i < 12; ++i) {
        const V c = _mm512_mask_sub_epi64(s[i], _mm512_cmpge_epu64_mask(s[i], p), s[i], p);
        _mm512_i64scatter_epi64(words + i, index, c, 8);
    }
}

}  // namespace lanes8
}  // namespace

std::size_t poseidon_avx512_batch(std::span<State> states) {
    const std::size_t groups = states.size() / 8;
    for (std::size_t g = 0; g < groups; ++g) lanes8::permute8(states.data() + 8 * g);
    return 8 * groups;
}

}  // namespace trovek::hash::poseidon::kernels

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC pop_options
#pragma GCC diagnostic pop
