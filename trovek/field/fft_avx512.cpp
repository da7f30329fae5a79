// AVX-512 butterfly kernels for the GoldilocksField FFT: eight lanes of
// 64-bit words per vector.
//
// Same contract as the AVX2 kernels: the vector addition, subtraction and
// multiplication follow the scalar recipes of goldilocks_field.hpp step by
// step, so every lane produces exactly the word the scalar code would.
// AVX-512 compares unsigned words straight into mask registers and applies
// each carry or borrow correction with one masked add or subtract, which is
// what makes the wider vectors pay. Levels 0 to 2 (twiddle rows shorter
// than a vector) run on the AVX2 kernels, which every AVX-512 CPU has; the
// others go four at a time where they can (sixteen vectors in registers),
// then two, then one.
//
// Only compiled inside this file's target region; called after a run-time
// check and a start-up self-check (fft.cpp).

// GCC 12's AVX-512 headers self-initialise their "undefined" vectors, which
// its own -Wuninitialized reports at every masked operation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <algorithm>

#include "trovek/field/fft_levels.hpp"

namespace trovek::field::detail {

bool cpu_supports_avx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2");
}

#pragma GCC push_options
#pragma GCC target("avx512f")
// clang ignores GCC's target pragma; its own attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#endif

namespace {

using F = GoldilocksField;
using V = __m512i;
using M = __mmask8;

[[gnu::always_inline]] inline V load(const F* p) { return _mm512_loadu_si512(p); }
[[gnu::always_inline]] inline void store(F* p, V v) { _mm512_storeu_si512(p, v); }
[[gnu::always_inline]] inline V epsilon() { return _mm512_set1_epi64(static_cast<long long>(F::EPSILON)); }
[[gnu::always_inline]] inline M ltu(V a, V b) { return _mm512_cmplt_epu64_mask(a, b); }

// from_noncanonical_u128 on hi : lo: t0 = lo - hi_hi (minus eps on borrow),
// t1 = hi_lo * eps, t2 = t0 + t1 (plus eps on carry).
[[gnu::always_inline]] inline V reduce128(V hi, V lo) {
    const V eps = epsilon();
    const V hi_hi = _mm512_srli_epi64(hi, 32);
    const V d = _mm512_sub_epi64(lo, hi_hi);
    const V t0 = _mm512_mask_sub_epi64(d, ltu(lo, hi_hi), d, eps);
    // hi_lo * eps in one 32 x 32-bit product (the multiplier reads only the
    // low half of hi).
    const V t1 = _mm512_mul_epu32(hi, eps);
    const V t2 = _mm512_add_epi64(t0, t1);
    return _mm512_mask_add_epi64(t2, ltu(t2, t0), t2, eps);
}

// w * v: the 128-bit product from four 32 x 32-bit products (every partial
// sum stays below 2^64), then the reduction.
[[gnu::always_inline]] inline V mul(V w, V v) {
    const V eps = epsilon();
    // High halves moved down by a shuffle (the multiplier ignores the upper
    // half), which keeps the shift units free for the rest.
    const V v_hi = _mm512_shuffle_epi32(v, _MM_PERM_DDBB);
    const V w_hi = _mm512_shuffle_epi32(w, _MM_PERM_DDBB);
    const V ll = _mm512_mul_epu32(v, w);
    const V lh = _mm512_mul_epu32(v, w_hi);
    const V hl = _mm512_mul_epu32(v_hi, w);
    const V hh = _mm512_mul_epu32(v_hi, w_hi);
    const V mid = _mm512_add_epi64(lh, _mm512_srli_epi64(ll, 32));
    const V mid2 = _mm512_add_epi64(hl, _mm512_and_si512(mid, eps));
    const V lo = _mm512_mask_blend_epi32(0xaaaa, ll, _mm512_slli_epi64(mid2, 32));
    const V hi = _mm512_add_epi64(_mm512_add_epi64(hh, _mm512_srli_epi64(mid, 32)), _mm512_srli_epi64(mid2, 32));
    return reduce128(hi, lo);
}

// (u, v) <- (u + t, u - t): on a carry add eps, on a second carry add eps
// again; on a borrow subtract eps, on a second borrow again.
[[gnu::always_inline]] inline void add_sub(V& u, V& v, V t) {
    const V eps = epsilon();
    const V s = _mm512_add_epi64(u, t);
    const V s1 = _mm512_mask_add_epi64(s, ltu(s, u), s, eps);
    const V sum = _mm512_mask_add_epi64(s1, ltu(s1, s), s1, eps);
    const V d = _mm512_sub_epi64(u, t);
    const V d1 = _mm512_mask_sub_epi64(d, ltu(u, t), d, eps);
    v = _mm512_mask_sub_epi64(d1, ltu(d, d1), d1, eps);
    u = sum;
}

[[gnu::always_inline]] inline void butterfly(V& u, V& v, V w) { add_sub(u, v, mul(w, v)); }

// Levels l .. l + K - 1 (h = 2^l >= 8) in one pass: 2^K positions at stride
// h held in registers (sixteen vectors for K = 4), so the largest levels of
// a big transform read and write memory once per K levels. Butterflies in
// level order, each with its own twiddle, as the level-by-level reference.
template <std::size_t K>
void levels_in_registers(F* v, std::size_t n, std::size_t l, const GoldilocksRootTable& table) {
    constexpr std::size_t POINTS = std::size_t{1} << K;
    const std::size_t h = std::size_t{1} << l;
    const F* w[K];
    for (std::size_t m = 0; m < K; ++m) w[m] = table[l + m].data();
    for (std::size_t s = 0; s < n; s += POINTS * h) {
        F* p = v + s;
        for (std::size_t j = 0; j < h; j += 8) {
            V x[POINTS];
#pragma GCC unroll 16
            for (std::size_t k = 0; k < POINTS; ++k) x[k] = load(p + j + k * h);
            // Level l + m pairs x[k] with x[k + 2^m] (k with bit m clear);
            // its twiddle is row l + m at j + (k mod 2^m) h.
#pragma GCC unroll 4
            for (std::size_t m = 0; m < K; ++m) {
                const std::size_t stride = std::size_t{1} << m;
#pragma GCC unroll 16
                for (std::size_t k = 0; k < POINTS; ++k) {
                    if (k & stride) continue;
                    butterfly(x[k], x[k + stride], load(w[m] + j + (k & (stride - 1)) * h));
                }
            }
#pragma GCC unroll 16
            for (std::size_t k = 0; k < POINTS; ++k) store(p + j + k * h, x[k]);
        }
    }
}

}  // namespace

void butterflies_avx512(F* u, F* v, const F* w, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8) {
        V a = load(u + i);
        V b = load(v + i);
        butterfly(a, b, load(w + i));
        store(u + i, a);
        store(v + i, b);
    }
}

void fft_levels_avx512(F* v, std::size_t n, std::size_t lo, std::size_t hi, const GoldilocksRootTable& table) {
    std::size_t l = lo;
    if (l < 3) {
        const std::size_t top = std::min<std::size_t>(hi, 3);
        fft_levels_avx2(v, n, l, top, table);
        l = top;
    }
    for (; l + 4 <= hi; l += 4) levels_in_registers<4>(v, n, l, table);
    for (; l + 2 <= hi; l += 2) levels_in_registers<2>(v, n, l, table);
    if (l < hi) levels_in_registers<1>(v, n, l, table);
}

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC pop_options

}  // namespace trovek::field::detail

#pragma GCC diagnostic pop
