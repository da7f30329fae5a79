// AVX-512 F kernel of the ChaCha20 keystream: 16 blocks per step, state word
// i of all 16 blocks in vector i (block j in lane j, counters counter + j
// with the carry into the high word), 20 rounds, the input added back, then
// the 16 x 16 words transposed so that every block is written as 64
// contiguous bytes.
//
// Only plain functions over raw pointers live under the target pragma.
#include "holvex/ffi/chacha20_stream.hpp"

#pragma GCC push_options
#pragma GCC target("avx512f")
// GCC 12 reports the undefined pass-through operand of the rotate intrinsic.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// clang ignores GCC's target pragma; its own attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#endif
#include <immintrin.h>

namespace holvex::ffi::rng::detail {
namespace {

inline void quarter(__m512i& a, __m512i& b, __m512i& c, __m512i& d) {
    a = _mm512_add_epi32(a, b);
    d = _mm512_rol_epi32(_mm512_xor_si512(d, a), 16);
    c = _mm512_add_epi32(c, d);
    b = _mm512_rol_epi32(_mm512_xor_si512(b, c), 12);
    a = _mm512_add_epi32(a, b);
    d = _mm512_rol_epi32(_mm512_xor_si512(d, a), 8);
    c = _mm512_add_epi32(c, d);
    b = _mm512_rol_epi32(_mm512_xor_si512(b, c), 7);
}

// Rows x[4g .. 4g + 3] as 4 x 4 word blocks per 128-bit lane: after this,
// y[j] holds in lane l the words 4g .. 4g + 3 of block 4l + j.
inline void transpose4(const __m512i* x, __m512i* y) {
    const __m512i t0 = _mm512_unpacklo_epi32(x[0], x[1]);
    const __m512i t1 = _mm512_unpackhi_epi32(x[0], x[1]);
    const __m512i t2 = _mm512_unpacklo_epi32(x[2], x[3]);
    const __m512i t3 = _mm512_unpackhi_epi32(x[2], x[3]);
    y[0] = _mm512_unpacklo_epi64(t0, t2);
    y[1] = _mm512_unpackhi_epi64(t0, t2);
    y[2] = _mm512_unpacklo_epi64(t1, t3);
    y[3] = _mm512_unpackhi_epi64(t1, t3);
}

}  // namespace

void chacha20_avx512(std::uint8_t* out, std::size_t groups, const std::uint32_t key_words[8], std::uint64_t nonce,
                     std::uint64_t counter) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i input[16];
    input[0] = _mm512_set1_epi32(0x61707865);
    input[1] = _mm512_set1_epi32(0x3320646e);
    input[2] = _mm512_set1_epi32(0x79622d32);
    input[3] = _mm512_set1_epi32(0x6b206574);
    for (int i = 0; i < 8; ++i) input[4 + i] = _mm512_set1_epi32(static_cast<int>(key_words[i]));
    input[14] = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(nonce)));
    input[15] = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(nonce >> 32)));
    for (std::size_t g = 0; g < groups; ++g, counter += 16, out += 16 * 64) {
        const __m512i base_lo = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(counter)));
        const __m512i lo = _mm512_add_epi32(base_lo, lanes);
        // A lane whose low word wrapped below the base carries into the high word.
        const __mmask16 carry = _mm512_cmplt_epu32_mask(lo, base_lo);
        const __m512i hi_base = _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(counter >> 32)));
        input[12] = lo;
        input[13] = _mm512_mask_add_epi32(hi_base, carry, hi_base, _mm512_set1_epi32(1));
        __m512i x[16];
        for (int i = 0; i < 16; ++i) x[i] = input[i];
        for (int round = 0; round < 10; ++round) {
            quarter(x[0], x[4], x[8], x[12]);
            quarter(x[1], x[5], x[9], x[13]);
            quarter(x[2], x[6], x[10], x[14]);
            quarter(x[3], x[7], x[11], x[15]);
            quarter(x[0], x[5], x[10], x[15]);
            quarter(x[1], x[6], x[11], x[12]);
            quarter(x[2], x[7], x[8], x[13]);
            quarter(x[3], x[4], x[9], x[14]);
        }
        for (int i = 0; i < 16; ++i) x[i] = _mm512_add_epi32(x[i], input[i]);
        // y[4q + j]: words 4q .. 4q + 3 of block 4l + j in lane l.
        __m512i y[16];
        for (int q = 0; q < 4; ++q) transpose4(x + 4 * q, y + 4 * q);
        for (int j = 0; j < 4; ++j) {
            const __m512i a = _mm512_shuffle_i32x4(y[j], y[4 + j], 0x44);       // U0 U1 V0 V1
            const __m512i b = _mm512_shuffle_i32x4(y[j], y[4 + j], 0xee);       // U2 U3 V2 V3
            const __m512i c = _mm512_shuffle_i32x4(y[8 + j], y[12 + j], 0x44);  // W0 W1 Z0 Z1
            const __m512i d = _mm512_shuffle_i32x4(y[8 + j], y[12 + j], 0xee);  // W2 W3 Z2 Z3
            _mm512_storeu_si512(out + 64 * (0 + j), _mm512_shuffle_i32x4(a, c, 0x88));
            _mm512_storeu_si512(out + 64 * (4 + j), _mm512_shuffle_i32x4(a, c, 0xdd));
            _mm512_storeu_si512(out + 64 * (8 + j), _mm512_shuffle_i32x4(b, d, 0x88));
            _mm512_storeu_si512(out + 64 * (12 + j), _mm512_shuffle_i32x4(b, d, 0xdd));
        }
    }
}

}  // namespace holvex::ffi::rng::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC diagnostic pop
#pragma GCC pop_options
