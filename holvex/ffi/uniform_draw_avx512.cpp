// AVX-512 BW kernel of the uniform int8 draw: 32 words per step, the high
// and low halves of x * span by 16-bit multiplies, all 32 values narrowed
// and stored when no low half falls below the threshold; a step with a
// rejection, and the words after the last whole step, go to the reference,
// so the values and the words used are the reference's.
//
// Only plain functions over raw pointers live under the target pragma.
#include "holvex/ffi/uniform_draw.hpp"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
// clang ignores GCC's target pragma; its own attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#endif
#include <immintrin.h>

namespace holvex::ffi::rng::detail {

std::pair<std::size_t, std::size_t> draw_i8_avx512bw(const std::uint8_t* stream, std::size_t words, std::int8_t* out,
                                                     std::size_t n, std::int8_t low, std::uint32_t span) {
    const std::uint32_t threshold = 65536u % span;
    const __m512i vspan = _mm512_set1_epi16(static_cast<short>(span));  // at most 256
    const __m512i vthreshold = _mm512_set1_epi16(static_cast<short>(threshold));
    const __m512i vlow = _mm512_set1_epi16(low);
    std::size_t used = 0, written = 0;
    while (used + 32 <= words && written + 32 <= n) {
        const __m512i x = _mm512_loadu_si512(stream + 2 * used);
        const __m512i lo = _mm512_mullo_epi16(x, vspan);
        if (_mm512_cmplt_epu16_mask(lo, vthreshold) != 0) {
            written += draw_i8_reference(stream + 2 * used, 32, out + written, n - written, low, span).second;
        } else {
            const __m512i hi = _mm512_mulhi_epu16(x, vspan);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), _mm512_cvtepi16_epi8(_mm512_add_epi16(hi, vlow)));
            written += 32;
        }
        used += 32;
    }
    const auto [tail_used, tail_written] =
        draw_i8_reference(stream + 2 * used, words - used, out + written, n - written, low, span);
    return {used + tail_used, written + tail_written};
}

}  // namespace holvex::ffi::rng::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC pop_options
