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

LUMRA_AVX2 __m256i sign_bit() { return _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ull)); }
LUMRA_AVX2 __m256i epsilon() { return _mm256_set1_epi64x(static_cast<long long>(F::EPSILON)); }
// The high 32 bits of each lane moved to the low half (the high half is
// ignored by _mm256_mul_epu32); a shuffle, so it does not compete with shifts.
LUMRA_AVX2 __m256i high_halves(__m256i x) { return _mm256_shuffle_epi32(x, 0xF5); }

// Unsigned comparisons: with x_s = x ^ 2^63 ("shifted"), x <u y iff
// x_s <s y_s, and adding or subtracting an unshifted value to a shifted one
// yields the shifted result. So values whose carries are tested are kept
// shifted and turned back once at the end.

// The reduction of from_noncanonical_u128 on hi : lo, with lo given shifted;
// returns the result shifted. t0 = lo - hi_hi (minus eps on borrow),
// t1 = hi_lo * eps, t = t0 + t1 (plus eps on carry).
LUMRA_AVX2 __m256i reduce128_s(__m256i hi, __m256i lo_s) {
    const __m256i eps = epsilon();
    const __m256i hi_hi = _mm256_srli_epi64(hi, 32);
    const __m256i borrow = _mm256_cmpgt_epi64(_mm256_or_si256(hi_hi, sign_bit()), lo_s);  // hi_hi >u lo
    const __m256i t0_s = _mm256_sub_epi64(_mm256_sub_epi64(lo_s, hi_hi), _mm256_and_si256(borrow, eps));
    const __m256i t1 = _mm256_sub_epi64(_mm256_slli_epi64(hi, 32), _mm256_and_si256(hi, eps));
    const __m256i t2_s = _mm256_add_epi64(t0_s, t1);
    const __m256i carry = _mm256_cmpgt_epi64(t0_s, t2_s);  // t2 <u t0
    return _mm256_add_epi64(t2_s, _mm256_and_si256(carry, eps));
}

// w * v, shifted: the 128-bit product from four 32x32-bit products (every
// partial sum stays below 2^64), then the reduction.
LUMRA_AVX2 __m256i mul_s(__m256i w, __m256i v) {
    const __m256i eps = epsilon();
    const __m256i v_hi = high_halves(v);
    const __m256i w_hi = high_halves(w);
    const __m256i ll = _mm256_mul_epu32(v, w);
    const __m256i lh = _mm256_mul_epu32(v, w_hi);
    const __m256i hl = _mm256_mul_epu32(v_hi, w);
    const __m256i hh = _mm256_mul_epu32(v_hi, w_hi);
    const __m256i mid = _mm256_add_epi64(lh, _mm256_srli_epi64(ll, 32));
    const __m256i mid2 = _mm256_add_epi64(hl, _mm256_and_si256(mid, eps));
    const __m256i lo = _mm256_or_si256(_mm256_slli_epi64(mid2, 32), _mm256_and_si256(ll, eps));
    const __m256i hi = _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(mid, 32)), _mm256_srli_epi64(mid2, 32));
    return reduce128_s(hi, _mm256_xor_si256(lo, sign_bit()));
}

// v * 2^s per lane (s = 0 or 48) as the same 128-bit product, reduced.
LUMRA_AVX2 __m256i mul_pow2_s(__m256i v, __m256i shift_lo, __m256i shift_hi) {
    const __m256i lo = _mm256_sllv_epi64(v, shift_lo);
    const __m256i hi = _mm256_srlv_epi64(v, shift_hi);  // a count of 64 gives 0
    return reduce128_s(hi, _mm256_xor_si256(lo, sign_bit()));
}

// (u, v) <- (u + t, u - t), t given shifted: on carry add eps, on a second
// carry add eps again; on borrow subtract eps, on a second borrow again.
LUMRA_AVX2 void add_sub(__m256i& u, __m256i& v, __m256i t_s) {
    const __m256i eps = epsilon();
    const __m256i sign = sign_bit();
    const __m256i t = _mm256_xor_si256(t_s, sign);
    const __m256i u_s = _mm256_xor_si256(u, sign);

    const __m256i s_s = _mm256_add_epi64(u_s, t);
    const __m256i c1 = _mm256_cmpgt_epi64(u_s, s_s);
    const __m256i s1_s = _mm256_add_epi64(s_s, _mm256_and_si256(c1, eps));
    const __m256i c2 = _mm256_and_si256(c1, _mm256_cmpgt_epi64(s_s, s1_s));
    const __m256i sum = _mm256_xor_si256(_mm256_add_epi64(s1_s, _mm256_and_si256(c2, eps)), sign);

    const __m256i d_s = _mm256_sub_epi64(u_s, t);
    const __m256i b1 = _mm256_cmpgt_epi64(t_s, u_s);
    const __m256i d1_s = _mm256_sub_epi64(d_s, _mm256_and_si256(b1, eps));
    const __m256i b2 = _mm256_and_si256(b1, _mm256_cmpgt_epi64(d1_s, d_s));
    v = _mm256_xor_si256(_mm256_sub_epi64(d1_s, _mm256_and_si256(b2, eps)), sign);
    u = sum;
}

// u + w v and u - w v, step by step as the scalar code computes them.
LUMRA_AVX2 void butterfly(__m256i& u, __m256i& v, __m256i w) { add_sub(u, v, mul_s(w, v)); }

// The scalar butterfly, for the lanes handled by the integer units.
inline void butterfly_scalar(F& u, F& v, F w) {
    const F t = w * v;
    const F a = u + t;
    v = u - t;
    u = a;
}

// Levels 0 and 1 see only the twiddles 1 (row 0) and 1, 2^48 (row 1). A
// product by 1 reduces to the word itself and a product by 2^48 is a shift
// of the same 128-bit value, so these levels skip the general product; any
// other table takes the general path.
bool small_levels_are_standard(const GoldilocksRootTable& table, std::size_t lo) {
    return (lo > 0 || table[0][0].value == 1) && table[1][0].value == 1 && table[1][1].value == (1ull << 48);
}

// Levels 0 and 1 on eight consecutive words x[0..4), y[0..4) held in two
// vectors: level 0 pairs neighbours with twiddle 1, level 1 pairs (0, 2)
// with twiddle 1 and (1, 3) with twiddle 2^48.
__attribute__((target("avx2"))) void levels_01(F* v, std::size_t n) {
    const __m256i shift_lo = _mm256_set_epi64x(48, 48, 0, 0);
    const __m256i shift_hi = _mm256_set_epi64x(16, 16, 64, 64);
    const __m256i sign = sign_bit();
    for (std::size_t s = 0; s < n; s += 8) {
        const __m256i x = load(v + s);
        const __m256i y = load(v + s + 4);
        __m256i even = _mm256_unpacklo_epi64(x, y);  // x0 y0 x2 y2
        __m256i odd = _mm256_unpackhi_epi64(x, y);   // x1 y1 x3 y3
        add_sub(even, odd, _mm256_xor_si256(odd, sign));              // a0 b0 a2 b2 | a1 b1 a3 b3
        __m256i lo = _mm256_permute2x128_si256(even, odd, 0x20);      // a0 b0 a1 b1
        __m256i hi = _mm256_permute2x128_si256(even, odd, 0x31);      // a2 b2 a3 b3
        add_sub(lo, hi, mul_pow2_s(hi, shift_lo, shift_hi));
        const __m256i p = _mm256_permute2x128_si256(lo, hi, 0x20);  // lo0 lo1 hi0 hi1
        const __m256i q = _mm256_permute2x128_si256(lo, hi, 0x31);  // lo2 lo3 hi2 hi3
        store(v + s, _mm256_unpacklo_epi64(p, q));
        store(v + s + 4, _mm256_unpackhi_epi64(p, q));
    }
}

// Level 1 alone: in each group of four, (0, 2) with twiddle 1 and (1, 3)
// with twiddle 2^48; two groups per step.
__attribute__((target("avx2"))) void level_1(F* v, std::size_t n) {
    const __m256i shift_lo = _mm256_set_epi64x(48, 0, 48, 0);
    const __m256i shift_hi = _mm256_set_epi64x(16, 64, 16, 64);
    for (std::size_t s = 0; s < n; s += 8) {
        const __m256i x = load(v + s);
        const __m256i y = load(v + s + 4);
        __m256i lo = _mm256_permute2x128_si256(x, y, 0x20);  // x0 x1 y0 y1
        __m256i hi = _mm256_permute2x128_si256(x, y, 0x31);  // x2 x3 y2 y3
        add_sub(lo, hi, mul_pow2_s(hi, shift_lo, shift_hi));
        store(v + s, _mm256_permute2x128_si256(lo, hi, 0x20));
        store(v + s + 4, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

// The vector units and the integer units work in parallel: on CPUs that
// split 256-bit operations in two, a vector of four butterflies costs about
// as much as four scalar ones, so part of each step goes to scalar code,
// interleaved with the vector code so that both stay busy.

// One level with half-size h >= 4.
__attribute__((target("avx2"))) void level(F* v, std::size_t n, std::size_t l, const GoldilocksRootTable& table) {
    const std::size_t h = std::size_t{1} << l;
    const F* w = table[l].data();
    for (std::size_t s = 0; s < n; s += 2 * h) {
        F* p = v + s;
        std::size_t j = 0;
        for (; j + 8 <= h; j += 8) {
            __m256i a = load(p + j);
            __m256i b = load(p + j + h);
            butterfly(a, b, load(w + j));
            for (std::size_t q = j + 4; q < j + 8; ++q) butterfly_scalar(p[q], p[q + h], w[q]);
            store(p + j, a);
            store(p + j + h, b);
        }
        for (; j < h; j += 4) {
            __m256i a = load(p + j);
            __m256i b = load(p + j + h);
            butterfly(a, b, load(w + j));
            store(p + j, a);
            store(p + j + h, b);
        }
    }
}

// Levels l and l + 1 on the four positions j, j + h, j + 2h, j + 3h, in
// registers.
inline void radix4_scalar(F* p, std::size_t j, std::size_t h, const F* w1, const F* w2) {
    F a = p[j], b = p[j + h], c = p[j + 2 * h], d = p[j + 3 * h];
    butterfly_scalar(a, b, w1[j]);
    butterfly_scalar(c, d, w1[j]);
    butterfly_scalar(a, c, w2[j]);
    butterfly_scalar(b, d, w2[j + h]);
    p[j] = a;
    p[j + h] = b;
    p[j + 2 * h] = c;
    p[j + 3 * h] = d;
}

// Levels l and l + 1 on positions j .. j + 3 (and the three copies at h,
// 2h, 3h) in vectors.
LUMRA_AVX2 void radix4_vector(F* p, std::size_t j, std::size_t h, const F* w1, const F* w2) {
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

// Levels l and l + 1 (h = 2^l >= 4) in one pass. Steps of sixteen positions:
// twelve in vectors, four in scalar code (the ratio measured best); the rest
// in vectors.
__attribute__((target("avx2"))) void level_pair(F* v, std::size_t n, std::size_t l,
                                                const GoldilocksRootTable& table) {
    const std::size_t h = std::size_t{1} << l;
    const F* w1 = table[l].data();
    const F* w2 = table[l + 1].data();
    for (std::size_t s = 0; s < n; s += 4 * h) {
        F* p = v + s;
        std::size_t j = 0;
        for (; j + 16 <= h; j += 16) {
            radix4_vector(p, j, h, w1, w2);
            radix4_scalar(p, j + 12, h, w1, w2);
            radix4_vector(p, j + 4, h, w1, w2);
            radix4_scalar(p, j + 13, h, w1, w2);
            radix4_scalar(p, j + 14, h, w1, w2);
            radix4_vector(p, j + 8, h, w1, w2);
            radix4_scalar(p, j + 15, h, w1, w2);
        }
        for (; j < h; j += 4) radix4_vector(p, j, h, w1, w2);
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

__attribute__((target("avx2"))) void scale_avx2(F* v, std::size_t n, F c) {
    const __m256i cv = _mm256_set1_epi64x(static_cast<long long>(c.value));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) store(v + i, _mm256_xor_si256(mul_s(cv, load(v + i)), sign_bit()));
    for (; i < n; ++i) v[i] = c * v[i];
}

void fft_levels_avx2(F* v, std::size_t n, std::size_t lo, std::size_t hi, const GoldilocksRootTable& table) {
    std::size_t l = lo;
    if (l < 2 && hi >= 2 && !small_levels_are_standard(table, l)) {
        fft_levels_scalar(v, n, l, 2, table);
        l = 2;
    }
    if (l == 0) {
        if (hi < 2) {
            fft_levels_scalar(v, n, 0, hi, table);
            return;
        }
        levels_01(v, n);
        l = 2;
    } else if (l == 1 && hi >= 2) {
        level_1(v, n);
        l = 2;
    }
    for (; l + 2 <= hi; l += 2) level_pair(v, n, l, table);
    if (l < hi) level(v, n, l, table);
}

}  // namespace trovek::field::detail
