// AVX-512 tile packing: blocks of 16 operand rows x 16 words (4 positions
// each) transposed in registers, so that every 64-byte store holds one word
// of 16 rows; and the per-chunk row sums of a packed row tile summed 16 rows
// at a time with vpdpbusd against a vector of ones.
//
// Only plain functions over raw pointers live under the target pragma, as in
// the fold kernels.
#include "holvex/circuit/tile_fold.hpp"

#include <cstddef>
#include <cstdint>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vnni")
// GCC 12 reports the undefined pass-through operands of the unpack and
// shuffle intrinsics.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vnni"))), apply_to = function)
#endif
#include <immintrin.h>

namespace holvex::circuit::tile_fold::detail {
namespace {

// x[i] holds 16 words of operand row i; on return x[q] holds word q of the 16
// rows (a 16 x 16 transposition of 32-bit words).
inline void transpose16(__m512i* x) {
    __m512i t[16];
    // Pairs of rows interleaved by words, then by word pairs: every 128-bit
    // lane of u[4g + s] holds word 4L + s of rows 4g .. 4g + 3 (L the lane).
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(x[i], x[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(x[i], x[i + 1]);
    }
    __m512i u[16];
    for (int g = 0; g < 4; ++g) {
        const __m512i* p = t + 4 * g;
        u[4 * g + 0] = _mm512_unpacklo_epi64(p[0], p[2]);
        u[4 * g + 1] = _mm512_unpackhi_epi64(p[0], p[2]);
        u[4 * g + 2] = _mm512_unpacklo_epi64(p[1], p[3]);
        u[4 * g + 3] = _mm512_unpackhi_epi64(p[1], p[3]);
    }
    // A 4 x 4 transposition of 128-bit lanes for every s: word 4L + s of all
    // 16 rows gathers lane L of u[s], u[4 + s], u[8 + s], u[12 + s].
    for (int s = 0; s < 4; ++s) {
        const __m512i v0 = _mm512_shuffle_i32x4(u[s], u[4 + s], 0x44);
        const __m512i v1 = _mm512_shuffle_i32x4(u[s], u[4 + s], 0xee);
        const __m512i v2 = _mm512_shuffle_i32x4(u[8 + s], u[12 + s], 0x44);
        const __m512i v3 = _mm512_shuffle_i32x4(u[8 + s], u[12 + s], 0xee);
        x[0 + s] = _mm512_shuffle_i32x4(v0, v2, 0x88);
        x[4 + s] = _mm512_shuffle_i32x4(v0, v2, 0xdd);
        x[8 + s] = _mm512_shuffle_i32x4(v1, v3, 0x88);
        x[12 + s] = _mm512_shuffle_i32x4(v1, v3, 0xdd);
    }
}

inline __mmask16 first_lanes(std::size_t count) {
    return count >= 16 ? static_cast<__mmask16>(0xffff) : static_cast<__mmask16>((1u << count) - 1);
}

}  // namespace

void pack_words_avx512(const std::int8_t* const* src, std::size_t n, std::size_t padded_n, std::size_t quads,
                       std::uint32_t offset, std::int8_t* dst) {
    const __m512i off = _mm512_set1_epi32(static_cast<int>(offset));
    auto* out = reinterpret_cast<std::uint32_t*>(dst);
    for (std::size_t j0 = 0; j0 < padded_n; j0 += 16) {
        // Rows past n are padding: zero words, which the offset turns into
        // the padding value.
        const __mmask16 store_mask = first_lanes(padded_n - j0);
        for (std::size_t q0 = 0; q0 < quads; q0 += 16) {
            const std::size_t words = quads - q0 < 16 ? quads - q0 : 16;
            const __mmask16 load_mask = first_lanes(words);
            __m512i x[16];
            for (std::size_t i = 0; i < 16; ++i) {
                x[i] = j0 + i < n ? _mm512_maskz_loadu_epi32(load_mask, src[j0 + i] + 4 * q0) : _mm512_setzero_si512();
            }
            transpose16(x);
            for (std::size_t q = 0; q < words; ++q) {
                _mm512_mask_storeu_epi32(out + (q0 + q) * padded_n + j0, store_mask, _mm512_xor_si512(x[q], off));
            }
        }
    }
}

void chunk_corrections_avx512_vnni(const std::int8_t* packed, std::size_t h, std::size_t quads_per_chunk,
                                   std::size_t chunks, std::uint32_t* corrections) {
    const __m512i ones = _mm512_set1_epi8(1);
    const auto* words = reinterpret_cast<const std::uint32_t*>(packed);
    for (std::size_t i0 = 0; i0 < h; i0 += 16) {
        const __mmask16 mask = first_lanes(h - i0);
        for (std::size_t c = 0; c < chunks; ++c) {
            __m512i sum = _mm512_setzero_si512();
            for (std::size_t q = c * quads_per_chunk; q < (c + 1) * quads_per_chunk; ++q) {
                sum = _mm512_dpbusd_epi32(sum, ones, _mm512_maskz_loadu_epi32(mask, words + q * h + i0));
            }
            _mm512_mask_storeu_epi32(corrections + c * h + i0, mask, _mm512_slli_epi32(sum, 7));
        }
    }
}

}  // namespace holvex::circuit::tile_fold::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC diagnostic pop
#pragma GCC pop_options
