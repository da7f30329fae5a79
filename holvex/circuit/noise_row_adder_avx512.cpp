// AVX-512 VBMI kernel of the noise row addition: vpermi2b picks u[x_j] and
// u[y_j] for 64 positions at once from the 128-byte table of the uniform row
// (indices below 128 select within the two table halves). The last partial
// step is masked, so nothing beyond k is read or written.
//
// Only plain functions over raw pointers live under the target pragma.
#include "holvex/circuit/noise_row_adder.hpp"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
// clang ignores GCC's target pragma; its own attribute pragma does the same.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vbmi"))), apply_to = function)
#endif
#include <immintrin.h>

namespace holvex::circuit::lumra_noise::detail {

void add_noise_avx512_vbmi(const std::int8_t* base, const std::int8_t* table, const std::uint8_t* xs,
                           const std::uint8_t* ys, std::size_t k, std::int8_t* out) {
    const __m512i lo = _mm512_loadu_si512(table);
    const __m512i hi = _mm512_loadu_si512(table + 64);
    for (std::size_t j = 0; j < k; j += 64) {
        const __mmask64 mask = k - j >= 64 ? ~__mmask64{0} : (__mmask64{1} << (k - j)) - 1;
        const __m512i x = _mm512_maskz_loadu_epi8(mask, xs + j);
        const __m512i y = _mm512_maskz_loadu_epi8(mask, ys + j);
        const __m512i b = _mm512_maskz_loadu_epi8(mask, base + j);
        const __m512i noise =
            _mm512_sub_epi8(_mm512_permutex2var_epi8(lo, x, hi), _mm512_permutex2var_epi8(lo, y, hi));
        _mm512_mask_storeu_epi8(out + j, mask, _mm512_add_epi8(b, noise));
    }
}

}  // namespace holvex::circuit::lumra_noise::detail

#if defined(__clang__)
#pragma clang attribute pop
#endif
#pragma GCC pop_options
