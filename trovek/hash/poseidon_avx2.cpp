// AVX2 Poseidon kernels (this file is compiled with -mavx2 and only called
// after a run-time CPU check). Both end with canonical words, so their
// outputs are bit-identical to the scalar kernel's.
//
// Single permutation (poseidon_avx2): the S-boxes and the sparse partial
// rounds are serial chains of 64-bit multiplications, which scalar code does
// best (AVX2 has no 64 x 64 -> 128 multiply). Only the MDS layer of the full
// rounds is vectorised: a 12 x 12 circulant with small coefficients on the
// 32-bit halves; each element's two halves sit in the two lanes of one
// 128-bit register, so one vpmuludq and one add per term accumulate both
// half-sums of a row (about a third of the scalar layer's instructions).
//
// Batch (poseidon_avx2_batch): four independent states per register, one
// per 64-bit lane; the whole fast form runs vertically, 64-bit products
// built from four vpmuludq; dot products sum their 128-bit products
// unreduced and reduce once.
#include <immintrin.h>

#include "trovek/hash/poseidon_kernels.hpp"
#include "trovek/hash/poseidon_scalar.hpp"

namespace trovek::hash::poseidon::kernels {

using namespace poseidon::detail;

namespace {

[[gnu::always_inline]] inline void mds_layer_avx2(u64 (&s)[12]) {
    namespace c = poseidon_constants;
    // x[i] = (lo_i, hi_i) in the two 64-bit lanes of one 128-bit register;
    // one vpmuludq per term scales both halves by the coefficient, so a row
    // of the circulant is 12 multiply-adds on (sum of lo, sum of hi).
    __m128i x[12];
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) {
        x[i] = _mm_unpacklo_epi32(_mm_cvtsi64_si128(static_cast<long long>(s[i])), _mm_setzero_si128());
    }
#pragma GCC unroll 12
    for (std::size_t r = 0; r < 12; ++r) {
        // Term i = 0 is s[r] itself, so the diagonal folds into its coefficient.
        __m128i acc = _mm_mul_epu32(x[r], _mm_set1_epi64x(static_cast<long long>(c::MDS_CIRCULANT[0] + c::MDS_DIAGONAL[r])));
#pragma GCC unroll 11
        for (std::size_t i = 1; i < 12; ++i) {
            acc = _mm_add_epi64(acc, _mm_mul_epu32(x[(i + r) % 12], _mm_set1_epi64x(static_cast<long long>(c::MDS_CIRCULANT[i]))));
        }
        const u64 l = static_cast<u64>(_mm_cvtsi128_si64(acc));
        const u64 h = static_cast<u64>(_mm_extract_epi64(acc, 1));
        const u128 v = (static_cast<u128>(h) << 32) + l;
        s[r] = reduce_small_hi(static_cast<u64>(v), static_cast<u64>(v >> 64));
    }
}

}  // namespace

State poseidon_avx2(const State& input) { return permute_with<mds_layer_avx2>(input); }

namespace {

// ---------------------------------------------------------------------------
// Four independent states in the four 64-bit lanes of each register: lane l
// of vector i holds element i of state l. Every operation is vertical, so
// this is the scalar fast form written once for four states. Each helper
// mirrors its scalar counterpart word for word.

namespace lanes {

using V = __m256i;

[[gnu::always_inline]] inline V set1(u64 x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }

// Unsigned a < b as an all-ones mask.
[[gnu::always_inline]] inline V ltu(V a, V b) {
    const V sign = set1(0x8000000000000000ull);
    return _mm256_cmpgt_epi64(_mm256_xor_si256(b, sign), _mm256_xor_si256(a, sign));
}

[[gnu::always_inline]] inline V eps_if(V mask) { return _mm256_and_si256(mask, set1(EPS)); }

// a + b for b < p (one overflow correction), as add_canonical.
[[gnu::always_inline]] inline V add_canonical(V a, V b) {
    const V s = _mm256_add_epi64(a, b);
    return _mm256_add_epi64(s, eps_if(ltu(s, a)));
}

// Full 64 x 64 -> 128-bit product from four 32 x 32 products. b_hi is b's
// high half moved to the low half (precomputed for constants).
[[gnu::always_inline]] inline void mul_wide(V a, V b, V b_hi, V& hi, V& lo) {
    const V a_hi = _mm256_srli_epi64(a, 32);
    const V ll = _mm256_mul_epu32(a, b);
    const V lh = _mm256_mul_epu32(a, b_hi);
    const V hl = _mm256_mul_epu32(a_hi, b);
    const V hh = _mm256_mul_epu32(a_hi, b_hi);
    const V t = _mm256_add_epi64(_mm256_srli_epi64(ll, 32), lh);                 // < 2^64
    const V u = _mm256_add_epi64(_mm256_and_si256(t, set1(0xffffffffull)), hl);  // < 2^64
    lo = _mm256_blend_epi32(ll, _mm256_slli_epi64(u, 32), 0xaa);
    hi = _mm256_add_epi64(hh, _mm256_add_epi64(_mm256_srli_epi64(t, 32), _mm256_srli_epi64(u, 32)));
}

// As reduce128: lo - hh + hl eps with one borrow and one carry correction.
[[gnu::always_inline]] inline V reduce(V hi, V lo) {
    const V hh = _mm256_srli_epi64(hi, 32);
    const V hl = _mm256_and_si256(hi, set1(EPS));
    V t0 = _mm256_sub_epi64(lo, hh);
    t0 = _mm256_sub_epi64(t0, eps_if(ltu(lo, hh)));
    const V t1 = _mm256_sub_epi64(_mm256_slli_epi64(hl, 32), hl);
    const V t2 = _mm256_add_epi64(t0, t1);
    return _mm256_add_epi64(t2, eps_if(ltu(t2, t1)));
}

[[gnu::always_inline]] inline V mul(V a, V b) {
    V hi, lo;
    mul_wide(a, b, _mm256_srli_epi64(b, 32), hi, lo);
    return reduce(hi, lo);
}

[[gnu::always_inline]] inline V sbox(V x) {
    const V x2 = mul(x, x);
    const V x3 = mul(x2, x);
    const V x4 = mul(x2, x2);
    return mul(x3, x4);
}

[[gnu::always_inline]] inline void mds_layer(V (&s)[12]) {
    namespace c = poseidon_constants;
    V lo[12], hi[12];
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) {
        lo[i] = _mm256_and_si256(s[i], set1(0xffffffffull));
        hi[i] = _mm256_srli_epi64(s[i], 32);
    }
#pragma GCC unroll 12
    for (std::size_t r = 0; r < 12; ++r) {
        V sl = _mm256_setzero_si256(), sh = _mm256_setzero_si256();
#pragma GCC unroll 12
        for (std::size_t i = 0; i < 12; ++i) {
            // Term i = 0 is s[r] itself, so the diagonal folds into its coefficient.
            const V coeff = set1(c::MDS_CIRCULANT[i] + (i == 0 ? c::MDS_DIAGONAL[r] : 0));
            sl = _mm256_add_epi64(sl, _mm256_mul_epu32(lo[(i + r) % 12], coeff));
            sh = _mm256_add_epi64(sh, _mm256_mul_epu32(hi[(i + r) % 12], coeff));
        }
        // x = sl + 2^32 sh < 2^75 as (xhi, xlo); then xlo + xhi eps.
        const V xlo = _mm256_add_epi64(sl, _mm256_slli_epi64(sh, 32));
        const V xhi = _mm256_sub_epi64(_mm256_srli_epi64(sh, 32), ltu(xlo, sl));  // mask -1 adds the carry
        const V add = _mm256_sub_epi64(_mm256_slli_epi64(xhi, 32), xhi);
        const V sum = _mm256_add_epi64(xlo, add);
        s[r] = _mm256_add_epi64(sum, eps_if(ltu(sum, add)));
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

// A sum of 128-bit products kept unreduced: the low words modulo 2^64 with
// their carries counted into `mid`, the high words split into halves, `mid`
// for the low ones (weight 2^64) and `top` for the high ones (weight 2^96).
// With at most 13 terms, mid < 2^36 + 13 and top < 2^36.
struct Acc {
    V lo = _mm256_setzero_si256();
    V mid = _mm256_setzero_si256();
    V top = _mm256_setzero_si256();

    [[gnu::always_inline]] void add_product(V a, u64 c) {
        V hi, l;
        mul_wide(a, set1(c), set1(c >> 32), hi, l);
        lo = _mm256_add_epi64(lo, l);
        mid = _mm256_sub_epi64(mid, ltu(lo, l));  // mask -1 adds the carry
        mid = _mm256_add_epi64(mid, _mm256_and_si256(hi, set1(EPS)));
        top = _mm256_add_epi64(top, _mm256_srli_epi64(hi, 32));
    }
    // lo + mid 2^64 + top 2^96 = lo + mid_lo eps - (top + mid_hi), with
    // mid = mid_hi 2^32 + mid_lo; the subtrahend is below 2^38, so a
    // wrapped difference is >= 2^64 - 2^38 and one eps correction suffices.
    [[gnu::always_inline]] V reduce() const {
        const V g = _mm256_add_epi64(top, _mm256_srli_epi64(mid, 32));
        const V t0 = _mm256_sub_epi64(_mm256_sub_epi64(lo, g), eps_if(ltu(lo, g)));
        const V m = _mm256_and_si256(mid, set1(EPS));
        const V t1 = _mm256_sub_epi64(_mm256_slli_epi64(m, 32), m);
        const V t2 = _mm256_add_epi64(t0, t1);
        return _mm256_add_epi64(t2, eps_if(ltu(t2, t1)));
    }
};

[[gnu::always_inline]] inline void partial_rounds(V (&s)[12]) {
    namespace c = poseidon_constants;
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = add_canonical(s[i], set1(c::PARTIAL_FIRST_ROUND_CONSTANTS[i]));
    V t[12];
    t[0] = s[0];
#pragma GCC unroll 11
    for (std::size_t col = 1; col < 12; ++col) {
        Acc acc;
#pragma GCC unroll 11
        for (std::size_t row = 1; row < 12; ++row) acc.add_product(s[row], c::PARTIAL_INITIAL_MATRIX[(row - 1) * 11 + (col - 1)]);
        t[col] = acc.reduce();
    }
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = t[i];

    for (std::size_t r = 0; r < N_PARTIAL_ROUNDS; ++r) {
        // The W_HAT terms of elements 1..11 first: they do not wait for the
        // S-box of element 0.
        Acc d;
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) d.add_product(s[j], c::PARTIAL_ROUND_W_HAT[r * 11 + j - 1]);
        const V s0 = add_canonical(sbox(s[0]), set1(c::PARTIAL_ROUND_CONSTANTS[r]));
        d.add_product(s0, c::MDS_CIRCULANT[0] + c::MDS_DIAGONAL[0]);
        const V s0_hi = _mm256_srli_epi64(s0, 32);
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) {
            // s0 V + s[j] < 2^128, reduced once.
            const std::uint64_t v = c::PARTIAL_ROUND_V[r * 11 + j - 1];
            V hi, lo;
            mul_wide(set1(v), s0, s0_hi, hi, lo);
            const V lo2 = _mm256_add_epi64(lo, s[j]);
            hi = _mm256_sub_epi64(hi, ltu(lo2, lo));
            s[j] = reduce(hi, lo2);
        }
        s[0] = d.reduce();
    }
}

// 4 x 4 transpose of 64-bit words.
[[gnu::always_inline]] inline void transpose4(V& a, V& b, V& c, V& d) {
    const V ab_lo = _mm256_unpacklo_epi64(a, b), ab_hi = _mm256_unpackhi_epi64(a, b);
    const V cd_lo = _mm256_unpacklo_epi64(c, d), cd_hi = _mm256_unpackhi_epi64(c, d);
    a = _mm256_permute2x128_si256(ab_lo, cd_lo, 0x20);
    b = _mm256_permute2x128_si256(ab_hi, cd_hi, 0x20);
    c = _mm256_permute2x128_si256(ab_lo, cd_lo, 0x31);
    d = _mm256_permute2x128_si256(ab_hi, cd_hi, 0x31);
}

void permute4(State* st) {
    static_assert(sizeof(State) == 96);
    V s[12];
    auto* words = reinterpret_cast<u64*>(st);
    for (std::size_t b = 0; b < 3; ++b) {
        V r[4];
        for (std::size_t k = 0; k < 4; ++k) r[k] = _mm256_loadu_si256(reinterpret_cast<const V*>(words + 12 * k + 4 * b));
        transpose4(r[0], r[1], r[2], r[3]);
        for (std::size_t k = 0; k < 4; ++k) s[4 * b + k] = r[k];
    }
    std::size_t round = 0;
    full_rounds(s, round);
    partial_rounds(s);
    round += N_PARTIAL_ROUNDS;
    full_rounds(s, round);
    // Canonical words: subtract p where the word is >= p.
    const V p = set1(field::GoldilocksField::ORDER);
    for (std::size_t i = 0; i < 12; ++i) {
        const V below = ltu(s[i], p);
        s[i] = _mm256_sub_epi64(s[i], _mm256_andnot_si256(below, p));
    }
    for (std::size_t b = 0; b < 3; ++b) {
        V r[4] = {s[4 * b], s[4 * b + 1], s[4 * b + 2], s[4 * b + 3]};
        transpose4(r[0], r[1], r[2], r[3]);
        for (std::size_t k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<V*>(words + 12 * k + 4 * b), r[k]);
    }
}

}  // namespace lanes

}  // namespace

std::size_t poseidon_avx2_batch(std::span<State> states) {
    const std::size_t groups = states.size() / 4;
    for (std::size_t g = 0; g < groups; ++g) lanes::permute4(states.data() + 4 * g);
    return 4 * groups;
}

}  // namespace trovek::hash::poseidon::kernels
