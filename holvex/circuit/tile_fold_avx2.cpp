// AVX2 kernel of the transcript fold over int8 operands within [-127, 127].
//
// Outer-product form: a vector holds 8 columns x 4 consecutive positions of
// the packed column tile; 4 positions of a row of A' are broadcast. Products
// use |a| (unsigned) times sign(a)·b (signed): vpmaddubsw adds two such
// products into 16 bits, at most 2·127·127 = 32258, so it never saturates;
// vpmaddwd with ones widens the pairs into 32-bit sums of 4 products.
// A block of R rows x 8V columns keeps its accumulators in registers over the
// whole common dimension; after every chunk their XOR is merged into the
// chunk's XOR vector, which the caller reduces to one word per chunk. Padding
// columns are zero and leave the XOR unchanged.
//
// Only plain functions over raw pointers live under the target pragma, so no
// AVX2 code can leak into shared inline functions.
#include "holvex/circuit/tile_fold.hpp"

#include <cstring>

#pragma GCC push_options
#pragma GCC target("avx2")
// clang ignores GCC's target pragma; its own attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#endif
#include <immintrin.h>

namespace holvex::circuit::tile_fold::detail {
namespace {

template <int R, int V>
void fold_block(const std::int8_t* const* rows, const std::int8_t* packed, std::size_t padded_width, std::size_t j0,
                std::size_t rank, std::size_t chunks, std::uint32_t* chunk_vectors) {
    // No whole chunk (k below the rank): nothing to fold, and the packed
    // columns may be an empty buffer.
    if (chunks == 0) return;
    __m256i acc[R][V];
    for (int r = 0; r < R; ++r)
        for (int v = 0; v < V; ++v) acc[r][v] = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const std::size_t quads_per_chunk = rank / 4;
    const std::size_t stride = padded_width * 4;
    const std::int8_t* bp = packed + j0 * 4;
    std::size_t q = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        for (std::size_t e = 0; e < quads_per_chunk; ++e, ++q, bp += stride) {
            __m256i b[V];
            for (int v = 0; v < V; ++v) b[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bp + 32 * v));
            for (int r = 0; r < R; ++r) {
                std::int32_t word;
                std::memcpy(&word, rows[r] + 4 * q, 4);
                const __m256i a = _mm256_set1_epi32(word);
                const __m256i abs_a = _mm256_abs_epi8(a);
                for (int v = 0; v < V; ++v) {
                    const __m256i pairs = _mm256_maddubs_epi16(abs_a, _mm256_sign_epi8(b[v], a));
                    acc[r][v] = _mm256_add_epi32(acc[r][v], _mm256_madd_epi16(pairs, ones));
                }
            }
        }
        __m256i* slot = reinterpret_cast<__m256i*>(chunk_vectors + 8 * c);
        __m256i x = _mm256_loadu_si256(slot);
        for (int r = 0; r < R; ++r)
            for (int v = 0; v < V; ++v) x = _mm256_xor_si256(x, acc[r][v]);
        _mm256_storeu_si256(slot, x);
    }
}

template <int V>
void fold_columns(const std::int8_t* const* rows, std::size_t h, const std::int8_t* packed, std::size_t padded_width,
                  std::size_t j0, std::size_t rank, std::size_t chunks, std::uint32_t* chunk_vectors) {
    std::size_t i = 0;
    for (; i + 4 <= h; i += 4) fold_block<4, V>(rows + i, packed, padded_width, j0, rank, chunks, chunk_vectors);
    switch (h - i) {
        case 3: fold_block<3, V>(rows + i, packed, padded_width, j0, rank, chunks, chunk_vectors); break;
        case 2: fold_block<2, V>(rows + i, packed, padded_width, j0, rank, chunks, chunk_vectors); break;
        case 1: fold_block<1, V>(rows + i, packed, padded_width, j0, rank, chunks, chunk_vectors); break;
        default: break;
    }
}

}  // namespace

void fold_avx2(const std::int8_t* const* rows, std::size_t h, const std::int8_t* packed, std::size_t padded_width,
               std::size_t rank, std::size_t chunks, std::uint32_t* chunk_lanes) {
    std::size_t j = 0;
    for (; j + 16 <= padded_width; j += 16) fold_columns<2>(rows, h, packed, padded_width, j, rank, chunks, chunk_lanes);
    if (j < padded_width) fold_columns<1>(rows, h, packed, padded_width, j, rank, chunks, chunk_lanes);
}

}  // namespace holvex::circuit::tile_fold::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC pop_options
