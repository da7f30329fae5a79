// The data-parallel reshaping steps of the STARK prover: trace rows to column
// polynomials, the sparse trace that the lookup helper columns are computed
// from, the (lookup, challenge) fan-out of the helper columns, the split of
// the quotient polynomials into chunks and the expansion of the dummy-point
// challenges. Every parallel step keeps its input order in its output.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/error.hpp"
#include "platform/pool.hpp"
#include "trovek/field/polynomial.hpp"
#include "vindra/lookup.hpp"

namespace vindra::prover {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialCoeffs;
using trovek::field::PolynomialValues;
using trovek::field::QuadraticExtension;

// Column c holds position c of every row, in row order. One task per eight
// columns: each row read then brings one cache line of them.
template <std::size_t W>
std::vector<PolynomialValues<GoldilocksField>> trace_rows_to_poly_values(
    std::span<const std::array<GoldilocksField, W>> rows) {
    constexpr std::size_t BLOCK = 8;
    std::vector<PolynomialValues<GoldilocksField>> columns(W);
    platform::pool::for_each_index((W + BLOCK - 1) / BLOCK, [&](std::size_t b) {
        const std::size_t first = b * BLOCK, last = std::min(W, first + BLOCK);
        std::array<std::vector<GoldilocksField>, BLOCK> block;
        for (std::size_t c = first; c < last; ++c) block[c - first].resize(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = first; c < last; ++c) block[c - first][r] = rows[r][c];
        }
        for (std::size_t c = first; c < last; ++c) columns[c] = PolynomialValues<GoldilocksField>(std::move(block[c - first]));
    });
    return columns;
}

// Exactly num_columns entries: a copy of trace column i when i is 0 or some
// lookup reads it, otherwise the one-value column [0].
std::vector<PolynomialValues<GoldilocksField>> create_sparse_trace_for_lookups(
    std::span<const lookup::Lookup> lookups, std::span<const PolynomialValues<GoldilocksField>> trace,
    std::size_t num_columns);

// The auxiliary polynomials: for every lookup, for every challenge (one task
// per pair, results concatenated in pair order), the helper columns followed
// by the running sum. The first failing pair's error is returned.
platform::Result<std::vector<PolynomialValues<GoldilocksField>>> compute_lookup_helper_columns(
    std::span<const lookup::Lookup> lookups, std::span<const GoldilocksField> challenges,
    std::span<const PolynomialValues<GoldilocksField>> sparse_trace, std::size_t constraint_degree);

// Every quotient polynomial trimmed to degree_factor * n coefficients (a
// non-zero coefficient beyond is the internal failure "Quotient has failed,
// the vanishing polynomial is not divisible by Z_H" with the trim error's
// text) and cut into chunks of n; chunks in polynomial order.
std::vector<PolynomialCoeffs<GoldilocksField>> split_quotient_polys(
    std::vector<PolynomialCoeffs<GoldilocksField>> quotient_polys, std::size_t n, std::size_t degree_factor);

// For every challenge c in order: count values c, c^e, c^(e^2), ... (each the
// e-th power of the previous).
std::vector<QuadraticExtension> expand_dummy_challenges(std::span<const QuadraticExtension> challenges,
                                                        std::uint64_t exponent, std::size_t count);

// The prover's fixed expansion: 25 successive fourth powers per challenge,
// one challenge drawn per 24 needed values.
inline constexpr std::uint64_t DUMMY_EXPONENT = 4;
inline constexpr std::size_t DUMMY_POWERS = 25;
inline constexpr std::size_t DUMMY_VALUES_PER_CHALLENGE = 24;
inline std::size_t num_dummy_challenges(std::size_t num_values) {
    return (num_values + DUMMY_VALUES_PER_CHALLENGE - 1) / DUMMY_VALUES_PER_CHALLENGE;
}

}  // namespace vindra::prover
