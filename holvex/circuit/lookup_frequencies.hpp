// Lookup multiplicities of a row-major trace, for any layout: the columns the
// lookups read are copied out (the others get a one-value placeholder), the
// looking columns, filters and tables evaluated on every row, and every
// looking value whose filter is 1 is credited to the last table row holding
// it. Each lookup's frequencies column receives its counts, in lookup order
// (a column named by several lookups keeps the last one's counts).
//
// A looking value with a non-zero filter that its table does not hold is an
// error value: without this check such a trace would go on to a proof that
// the verifier rejects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/error.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/field/polynomial.hpp"
#include "vindra/lookup.hpp"

namespace holvex::circuit::lookup_frequencies {

using F = trovek::field::GoldilocksField;
using Values = trovek::field::PolynomialValues<F>;

// Every column index a lookup reads: looking columns, table, frequencies
// (local terms, then next-row terms), then its filters (both columns of every
// product, then every linear term).
std::vector<std::size_t> lookup_column_indices(const vindra::lookup::Lookup& lookup);

// Per lookup, the counts of its table rows; the error names the first
// looking value missing from its table.
platform::Result<std::vector<std::vector<std::uint64_t>>> count_frequencies(
    std::span<const vindra::lookup::Lookup> lookups, std::span<const Values> columns);

// The frequencies column of a lookup (a single column, else an internal failure).
std::size_t frequencies_column(const vindra::lookup::Lookup& lookup);

template <class Row>
platform::Status fill_lookup_table_frequencies(std::span<Row> rows, std::span<const vindra::lookup::Lookup> lookups) {
    const std::size_t n = rows.size();
    const std::size_t width = n == 0 ? 0 : std::span<const F>(rows[0]).size();
    std::vector<char> used(width, 0);
    for (const auto& lookup : lookups) {
        for (const std::size_t c : lookup_column_indices(lookup)) {
            if (c >= width) platform::panicf("index out of bounds: the len is {} but the index is {}", width, c);
            used[c] = 1;
        }
    }
    std::vector<Values> columns(width);
    platform::pool::for_each_index(width, [&](std::size_t c) {
        std::vector<F> v(used[c] ? n : 1, F::zero());
        if (used[c]) {
            for (std::size_t r = 0; r < n; ++r) v[r] = rows[r][c];
        }
        columns[c] = Values(std::move(v));
    });
    auto counts = count_frequencies(lookups, columns);
    if (!counts) return std::unexpected(counts.error());
    for (std::size_t l = 0; l < lookups.size(); ++l) {
        const std::size_t c = frequencies_column(lookups[l]);
        const auto& cnt = (*counts)[l];
        for (std::size_t r = 0; r < n; ++r) rows[r][c] = F(cnt[r]);
    }
    return {};
}

}  // namespace holvex::circuit::lookup_frequencies
