// AVX-512 VNNI kernel of the transcript fold over int8 operands.
//
// vpdpbusd multiplies unsigned by signed bytes and adds groups of 4 products
// into 32-bit lanes without saturation. The column tile holds b + 128 as
// unsigned bytes, so each lane gains sum (b + 128)·a = sum a·b + 128·sum a;
// subtracting 128·(sum of the row over the chunk) at the start of every chunk
// leaves the exact wrapping sums at every chunk end, for any int8 values.
//
// A vector holds 16 columns x 4 consecutive positions of the packed column
// tile; the 4 matching positions of a row come from the packed row tile as a
// broadcast memory operand. A block of R rows x 16 columns keeps its
// accumulators in registers over the whole common dimension; after every
// chunk their XOR is merged into the chunk's 16 lanes. Padding columns hold
// 128 and end every chunk at zero.
//
// Only plain functions over raw pointers live under the target pragma, so no
// AVX-512 code can leak into shared inline functions.
#include "holvex/circuit/tile_fold.hpp"

#include <cstring>
#include <utility>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vnni")
// clang ignores GCC's target pragma; its own attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vnni"))), apply_to = function)
#endif
#include <immintrin.h>

namespace holvex::circuit::tile_fold::detail {
namespace {

// acc += the 4-product sums of the unsigned bytes of b and the 4 signed bytes
// at a, broadcast to every lane. Written as one instruction with a broadcast
// memory operand: the compiler's own form copies the accumulators around
// the multiply-add and runs out of registers for 16 of them.
inline __m512i dpbusd_broadcast(__m512i acc, __m512i b, const std::int8_t* a) {
    asm("vpdpbusd %2%{1to16%}, %1, %0"
        : "+v"(acc)
        : "v"(b), "m"(*reinterpret_cast<const std::int32_t*>(a)));
    return acc;
}

template <int R>
void fold_block(const std::int8_t* rows_packed, const std::uint32_t* corrections, std::size_t h, std::size_t i0,
                const std::int8_t* cols_packed, std::size_t padded_width, std::size_t j0, std::size_t rank,
                std::size_t chunks, std::uint32_t* chunk_lanes) {
    // No whole chunk (k below the rank): nothing to fold, and the packed
    // operands may be empty buffers.
    if (chunks == 0) return;
    __m512i acc[R];
    for (int r = 0; r < R; ++r) acc[r] = _mm512_setzero_si512();
    const std::size_t quads_per_chunk = rank / 4;
    const std::size_t b_stride = padded_width * 4;
    const std::size_t a_stride = h * 4;
    const std::int8_t* bp = cols_packed + j0 * 4;
    const std::int8_t* ap = rows_packed + i0 * 4;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::uint32_t* corr = corrections + c * h + i0;
        for (int r = 0; r < R; ++r) acc[r] = _mm512_sub_epi32(acc[r], _mm512_set1_epi32(static_cast<int>(corr[r])));
        for (std::size_t e = 0; e < quads_per_chunk; ++e, bp += b_stride, ap += a_stride) {
            const __m512i b = _mm512_loadu_si512(bp);
            for (int r = 0; r < R; ++r) acc[r] = dpbusd_broadcast(acc[r], b, ap + 4 * r);
        }
        std::uint32_t* slot = chunk_lanes + 16 * c;
        __m512i x = _mm512_loadu_si512(slot);
        for (int r = 0; r < R; ++r) x = _mm512_xor_si512(x, acc[r]);
        _mm512_storeu_si512(slot, x);
    }
}

}  // namespace

void fold_avx512_vnni(const std::int8_t* rows_packed, const std::uint32_t* corrections, std::size_t h,
                      const std::int8_t* cols_packed, std::size_t padded_width, std::size_t rank, std::size_t chunks,
                      std::uint32_t* chunk_lanes) {
    for (std::size_t j = 0; j < padded_width; j += 16) {
        auto run = [&](auto block, std::size_t i) {
            block(rows_packed, corrections, h, i, cols_packed, padded_width, j, rank, chunks, chunk_lanes);
        };
        // Blocks of 16 rows, then at most one each of 8, 4, 2 and 1.
        std::size_t i = 0;
        for (; h - i >= 16; i += 16) run(fold_block<16>, i);
        if (h - i >= 8) run(fold_block<8>, std::exchange(i, i + 8));
        if (h - i >= 4) run(fold_block<4>, std::exchange(i, i + 4));
        if (h - i >= 2) run(fold_block<2>, std::exchange(i, i + 2));
        if (h - i >= 1) run(fold_block<1>, i);
    }
}

}  // namespace holvex::circuit::tile_fold::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC pop_options
