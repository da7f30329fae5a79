// Radix-2 FFT over GoldilocksField (and QuadraticExtension), natural order in
// and out.
//
// Root table for n = 2^k: k rows; row l, used by butterfly level l, holds the
// first max(2^l, 2) powers of root_of_unity(l + 1), so a row does not depend
// on n. A table is built once per size and may be shared between threads.
//
// The forward transform bit-reverses its input, then runs the butterfly
// levels. The zero factor r is the caller's promise that only the first
// n / 2^r inputs can be non-zero: the first r levels are then replaced by a
// copy (values[i] = values[i & ~(2^r - 1)] after the bit reversal). A false
// promise gives wrong values without any failure.
//
// A single transform runs on the calling thread. The GoldilocksField
// transform has AVX-512 and AVX2 paths chosen at run time and a portable
// scalar path; all perform exactly the same butterflies with the same
// reduction steps as the plain level-by-level reference, so all give
// bit-identical words.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "trovek/field/polynomial.hpp"

namespace trovek::field {

// "Not a power of two: {}" for any other n.
template <class F>
FftRootTable<F> fft_root_table(std::size_t n);

// In-place forward transform: coefficients (lowest first) to values P(w^i).
// Builds a root table when none is given.
template <class F>
void fft_dispatch(std::span<F> values, std::optional<std::size_t> zero_factor = std::nullopt,
                  const FftRootTable<F>* root_table = nullptr);

// The transform with zero factor r and a table of exactly log2(n) rows
// ("Expected root table of length {}, but it was {}." otherwise).
template <class F>
void fft_classic(std::span<F> values, std::size_t r, const FftRootTable<F>& root_table);

// Inverse transform, in place on the consumed value list.
template <class F>
PolynomialCoeffs<F> ifft_with_options(PolynomialValues<F> values, std::optional<std::size_t> zero_factor = std::nullopt,
                                      const FftRootTable<F>* root_table = nullptr);

namespace detail {
// The plain transform, level by level over the whole array: the reference
// the fast paths are tested against.
template <class F>
void fft_classic_reference(std::span<F> values, std::size_t r, const FftRootTable<F>& root_table);

// ifft_with_options on a borrowed buffer.
template <class F>
void ifft_in_place(std::span<F> buffer, std::optional<std::size_t> zero_factor, const FftRootTable<F>* root_table);

enum class FftBackend { Scalar, Avx2, Avx512 };
// The fastest backend this CPU supports whose start-up self-check passed.
FftBackend fft_best_backend();
// The GoldilocksField transform on a chosen backend (Avx2, Avx512 only where
// supported).
void fft_classic_goldilocks(std::span<GoldilocksField> values, std::size_t r,
                            const FftRootTable<GoldilocksField>& root_table, FftBackend backend);
}  // namespace detail

}  // namespace trovek::field
