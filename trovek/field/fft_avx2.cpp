// AVX2 butterfly kernels for the GoldilocksField FFT: four lanes of 64-bit
// words per vector.
//
// The vector addition, subtraction and multiplication follow the scalar
// recipes of goldilocks_field.hpp step by step (same carries, borrows and
// corrections, taken per lane by masks), so every lane produces exactly the
// word the scalar code would. AVX2 has no 64x64-bit multiply: the 128-bit
// product is assembled from four 32x32-bit products. Unsigned 64-bit
// comparisons are signed comparisons after flipping the top bit.
//
// Only compiled into functions marked for AVX2; called after a run-time check.
#include <immintrin.h>

#include "trovek/field/fft_levels.hpp"

namespace trovek::field::detail {

bool cpu_supports_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

namespace {

#define LUMRA_AVX2 __attribute__((target("avx2"), always_inline)) inline

using F = GoldilocksField;

LUMRA_AVX2 __m256i load(const F* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
LUMRA_AVX2 void store(F* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// a > b as unsigned 64-bit words: all ones per lane where true.
LUMRA_AVX2 __m256i gt_u64(__m256i a, __m256i b) {
    const __m256i sign = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull));
    return _mm256_cmpgt_epi64(_mm256_xor_si256(a, sign), _mm256_xor_si256(b, sign));
}

LUMRA_AVX2 __m256i epsilon() { return _mm256_set1_epi64x(static_cast<long long>(F::EPSILON)); }

// s = a + b; on carry s += eps, and on a second carry s += eps again.
LUMRA_AVX2 __m256i add(__m256i a, __m256i b) {
    const __m256i eps = epsilon();
    const __m256i s = _mm256_add_epi64(a, b);
    const __m256i c1 = gt_u64(a, s);
    const __m256i s1 = _mm256_add_epi64(s, _mm256_and_si256(c1, eps));
    const __m256i c2 = _mm256_and_si256(c1, gt_u64(s, s1));
    return _mm256_add_epi64(s1, _mm256_and_si256(c2, eps));
}

// d = a - b; on borrow d -= eps, and on a second borrow d -= eps again.
LUMRA_AVX2 __m256i sub(__m256i a, __m256i b) {
    const __m256i eps = epsilon();
    const __m256i d = _mm256_sub_epi64(a, b);
    const __m256i b1 = gt_u64(b, a);
    const __m256i d1 = _mm256_sub_epi64(d, _mm256_and_si256(b1, eps));
    const __m256i b2 = _mm256_and_si256(b1, gt_u64(d1, d));
    return _mm256_sub_epi64(d1, _mm256_and_si256(b2, eps));
}

// The 128-bit reduction of from_noncanonical_u128 on (hi : lo).
LUMRA_AVX2 __m256i reduce128(__m256i hi, __m256i lo) {
    const __m256i eps = epsilon();
    const __m256i hi_hi = _mm256_srli_epi64(hi, 32);
    const __m256i hi_lo = _mm256_and_si256(hi, eps);
    const __m256i borrow = gt_u64(hi_hi, lo);
    const __m256i t0 = _mm256_sub_epi64(_mm256_sub_epi64(lo, hi_hi), _mm256_and_si256(borrow, eps));
    const __m256i t1 = _mm256_sub_epi64(_mm256_slli_epi64(hi_lo, 32), hi_lo);  // hi_lo * eps, exact
    const __m256i t2 = _mm256_add_epi64(t0, t1);
    const __m256i carry = gt_u64(t1, t2);
    return _mm256_add_epi64(t2, _mm256_and_si256(carry, eps));
}

LUMRA_AVX2 __m256i mul(__m256i a, __m256i b) {
    const __m256i mask32 = _mm256_set1_epi64x(0xffffffffll);
    const __m256i a_hi = _mm256_srli_epi64(a, 32);
    const __m256i b_hi = _mm256_srli_epi64(b, 32);
    const __m256i ll = _mm256_mul_epu32(a, b);
    const __m256i lh = _mm256_mul_epu32(a, b_hi);
    const __m256i hl = _mm256_mul_epu32(a_hi, b);
    const __m256i hh = _mm256_mul_epu32(a_hi, b_hi);
    // Each partial sum stays below 2^64.
    const __m256i mid = _mm256_add_epi64(lh, _mm256_srli_epi64(ll, 32));
    const __m256i mid2 = _mm256_add_epi64(hl, _mm256_and_si256(mid, mask32));
    const __m256i lo = _mm256_or_si256(_mm256_slli_epi64(mid2, 32), _mm256_and_si256(ll, mask32));
    const __m256i hi =
        _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(mid, 32)), _mm256_srli_epi64(mid2, 32));
    return reduce128(hi, lo);
}

// u + w t and u - w t.
LUMRA_AVX2 void butterfly(__m256i& u, __m256i& v, __m256i w) {
    const __m256i t = mul(w, v);
    const __m256i a = add(u, t);
    v = sub(u, t);
    u = a;
}

// Levels 0 and 1 on eight consecutive words x[0..4), y[0..4) held in two
// vectors: level 0 pairs neighbours, level 1 pairs (0, 2) with twiddle 1 and
// (1, 3) with twiddle table[1][1].
__attribute__((target("avx2"))) void levels_01(F* v, std::size_t n, const GoldilocksRootTable& table) {
    const __m256i w1 = _mm256_set_epi64x(static_cast<long long>(table[1][1].value),
                                         static_cast<long long>(table[1][1].value),
                                         static_cast<long long>(table[1][0].value),
                                         static_cast<long long>(table[1][0].value));
    const __m256i w0 = _mm256_set1_epi64x(static_cast<long long>(table[0][0].value));
    for (std::size_t s = 0; s < n; s += 8) {
        const __m256i x = load(v + s);
        const __m256i y = load(v + s + 4);
        __m256i even = _mm256_unpacklo_epi64(x, y);  // x0 y0 x2 y2
        __m256i odd = _mm256_unpackhi_epi64(x, y);   // x1 y1 x3 y3
        butterfly(even, odd, w0);                    // a0 b0 a2 b2 | a1 b1 a3 b3
        __m256i lo = _mm256_permute2x128_si256(even, odd, 0x20);  // a0 b0 a1 b1
        __m256i hi = _mm256_permute2x128_si256(even, odd, 0x31);  // a2 b2 a3 b3
        butterfly(lo, hi, w1);
        const __m256i p = _mm256_permute2x128_si256(lo, hi, 0x20);  // lo0 lo1 hi0 hi1
        const __m256i q = _mm256_permute2x128_si256(lo, hi, 0x31);  // lo2 lo3 hi2 hi3
        store(v + s, _mm256_unpacklo_epi64(p, q));
        store(v + s + 4, _mm256_unpackhi_epi64(p, q));
    }
}

// Level 1 alone: in each group of four, (0, 2) with twiddle 1 and (1, 3)
// with table[1][1]; two groups per step.
__attribute__((target("avx2"))) void level_1(F* v, std::size_t n, const GoldilocksRootTable& table) {
    const __m256i w = _mm256_set_epi64x(static_cast<long long>(table[1][1].value),
                                        static_cast<long long>(table[1][0].value),
                                        static_cast<long long>(table[1][1].value),
                                        static_cast<long long>(table[1][0].value));
    for (std::size_t s = 0; s < n; s += 8) {
        const __m256i x = load(v + s);
        const __m256i y = load(v + s + 4);
        __m256i lo = _mm256_permute2x128_si256(x, y, 0x20);  // x0 x1 y0 y1
        __m256i hi = _mm256_permute2x128_si256(x, y, 0x31);  // x2 x3 y2 y3
        butterfly(lo, hi, w);
        store(v + s, _mm256_permute2x128_si256(lo, hi, 0x20));
        store(v + s + 4, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

// One level with half-size h >= 4.
__attribute__((target("avx2"))) void level(F* v, std::size_t n, std::size_t l, const GoldilocksRootTable& table) {
    const std::size_t h = std::size_t{1} << l;
    const F* w = table[l].data();
    for (std::size_t s = 0; s < n; s += 2 * h) {
        F* p = v + s;
        for (std::size_t j = 0; j < h; j += 4) {
            __m256i a = load(p + j);
            __m256i b = load(p + j + h);
            butterfly(a, b, load(w + j));
            store(p + j, a);
            store(p + j + h, b);
        }
    }
}

// Levels l and l + 1 (h = 2^l >= 4) in one pass.
__attribute__((target("avx2"))) void level_pair(F* v, std::size_t n, std::size_t l,
                                                const GoldilocksRootTable& table) {
    const std::size_t h = std::size_t{1} << l;
    const F* w1 = table[l].data();
    const F* w2 = table[l + 1].data();
    for (std::size_t s = 0; s < n; s += 4 * h) {
        F* p = v + s;
        for (std::size_t j = 0; j < h; j += 4) {
            __m256i a = load(p + j);
            __m256i b = load(p + j + h);
            __m256i c = load(p + j + 2 * h);
            __m256i d = load(p + j + 3 * h);
            const __m256i t1 = load(w1 + j);
            butterfly(a, b, t1);
            butterfly(c, d, t1);
            butterfly(a, c, load(w2 + j));
            butterfly(b, d, load(w2 + j + h));
            store(p + j, a);
            store(p + j + h, b);
            store(p + j + 2 * h, c);
            store(p + j + 3 * h, d);
        }
    }
}

}  // namespace

__attribute__((target("avx2"))) void butterflies_avx2(F* u, F* v, const F* w, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        __m256i a = load(u + i);
        __m256i b = load(v + i);
        butterfly(a, b, load(w + i));
        store(u + i, a);
        store(v + i, b);
    }
}

void fft_levels_avx2(F* v, std::size_t n, std::size_t lo, std::size_t hi, const GoldilocksRootTable& table) {
    std::size_t l = lo;
    if (l == 0) {
        if (hi < 2) {
            fft_levels_scalar(v, n, 0, hi, table);
            return;
        }
        levels_01(v, n, table);
        l = 2;
    } else if (l == 1 && hi >= 2) {
        level_1(v, n, table);
        l = 2;
    }
    for (; l + 2 <= hi; l += 2) level_pair(v, n, l, table);
    if (l < hi) level(v, n, l, table);
}

}  // namespace trovek::field::detail
