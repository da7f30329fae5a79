// Internal interface between the GoldilocksField FFT driver (fft.cpp) and its
// butterfly-level kernels (portable scalar in fft.cpp, AVX2 in fft_avx2.cpp,
// AVX-512 in fft_avx512.cpp).
//
// A kernel applies butterfly levels [lo, hi) to v[0 .. n) after the bit
// reversal, where n is a multiple of 2^hi: level l pairs v[s + j] with
// v[s + 2^l + j] (s a multiple of 2^(l+1)) with twiddle table[l][j]. Levels are
// combined two at a time (radix 4) to halve the passes over memory; each
// butterfly is still the same multiplication, addition and subtraction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"

namespace trovek::field::detail {

using GoldilocksRootTable = FftRootTable<GoldilocksField>;

void fft_levels_scalar(GoldilocksField* v, std::size_t n, std::size_t lo, std::size_t hi,
                       const GoldilocksRootTable& table);

// Requires AVX2 (check cpu_supports_avx2 first).
void fft_levels_avx2(GoldilocksField* v, std::size_t n, std::size_t lo, std::size_t hi,
                     const GoldilocksRootTable& table);

bool cpu_supports_avx2();

// Requires AVX-512F (check cpu_supports_avx512 first). Levels below 3 run on
// the AVX2 kernels.
void fft_levels_avx512(GoldilocksField* v, std::size_t n, std::size_t lo, std::size_t hi,
                       const GoldilocksRootTable& table);

// AVX-512F (and AVX2, which every such CPU has).
bool cpu_supports_avx512();

// v[i] = c * v[i] with the AVX2 lane product (n any length; requires AVX2).
void scale_avx2(GoldilocksField* v, std::size_t n, GoldilocksField c);

// v[i] = u[i] - w[i] v[i], u[i] = u[i] + w[i] v[i] for i < n (n a multiple
// of 4), with the AVX2 lane arithmetic; exposed so that tests can compare
// the lane arithmetic with the scalar field operations on chosen words.
void butterflies_avx2(GoldilocksField* u, GoldilocksField* v, const GoldilocksField* w, std::size_t n);

// The same with the AVX-512 lane arithmetic (n a multiple of 8).
void butterflies_avx512(GoldilocksField* u, GoldilocksField* v, const GoldilocksField* w, std::size_t n);

}  // namespace trovek::field::detail
