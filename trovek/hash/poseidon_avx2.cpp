// AVX2 Poseidon kernels (this file is compiled with -mavx2 and only called
// after a run-time CPU check).
//
// The S-boxes and the sparse partial rounds are serial chains of 64-bit
// multiplications, which scalar code does best (AVX2 has no 64 x 64 -> 128
// multiply). The MDS layer of the full rounds is a 12 x 12 circulant with
// small coefficients on the 32-bit halves of the state, which vectorises:
// with the halves stored twice in a row, the four consecutive (cyclic)
// elements that output lanes 4k .. 4k + 3 need for coefficient i are one
// unaligned load, and each product is one vpmuludq. The results are
// recombined and reduced exactly as in the scalar kernel, and the final
// state is canonical, so the output words equal the scalar kernel's.
#include <immintrin.h>

#include "trovek/hash/poseidon_kernels.hpp"
#include "trovek/hash/poseidon_scalar.hpp"

namespace trovek::hash::poseidon::kernels {

using namespace poseidon::detail;

namespace {

[[gnu::always_inline]] inline void mds_layer_avx2(u64 (&s)[12]) {
    namespace c = poseidon_constants;
    alignas(32) u64 lo2[24], hi2[24];
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) {
        lo2[i] = lo2[i + 12] = s[i] & 0xffffffffull;
        hi2[i] = hi2[i + 12] = s[i] >> 32;
    }
    __m256i accl[3], acch[3];
#pragma GCC unroll 3
    for (std::size_t k = 0; k < 3; ++k) {
        accl[k] = _mm256_setzero_si256();
        acch[k] = _mm256_setzero_si256();
    }
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) {
        const __m256i coeff = _mm256_set1_epi64x(static_cast<long long>(c::MDS_CIRCULANT[i]));
#pragma GCC unroll 3
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t j = (i + 4 * k) % 12;
            const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo2 + j));
            const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi2 + j));
            accl[k] = _mm256_add_epi64(accl[k], _mm256_mul_epu32(l, coeff));
            acch[k] = _mm256_add_epi64(acch[k], _mm256_mul_epu32(h, coeff));
        }
    }
    alignas(32) u64 sl[12], sh[12];
#pragma GCC unroll 3
    for (std::size_t k = 0; k < 3; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(sl + 4 * k), accl[k]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(sh + 4 * k), acch[k]);
    }
#pragma GCC unroll 12
    for (std::size_t r = 0; r < 12; ++r) {
        const u64 l = sl[r] + c::MDS_DIAGONAL[r] * lo2[r];
        const u64 h = sh[r] + c::MDS_DIAGONAL[r] * hi2[r];
        const u128 x = (static_cast<u128>(h) << 32) + l;
        s[r] = reduce_small_hi(static_cast<u64>(x), static_cast<u64>(x >> 64));
    }
}

}  // namespace

State poseidon_avx2(const State& input) { return permute_with<mds_layer_avx2>(input); }

std::size_t poseidon_avx2_batch(std::span<State> states) {
    for (auto& s : states) s = poseidon_avx2(s);
    return states.size();
}

}  // namespace trovek::hash::poseidon::kernels
