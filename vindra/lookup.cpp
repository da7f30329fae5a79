/*
 * Implements the logUp side of lookups over trace columns. Column and Filter evaluate linear
 * combinations and filter products on every row of a trace. Lookup gathers the trace columns it
 * touches and sizes its helper columns. lookup_helper_columns wraps each looked column as a
 * one-column entry, sums filtered inverses chunk by chunk through get_helper_cols, then appends a
 * running sum Z built from those helpers and the frequency-weighted inverses of the shifted table.
 * A zero denominator returns an error naming its row instead of being inverted.
 */
#include "vindra/lookup.hpp"

#include <algorithm>
#include <unordered_set>

#include "trovek/field/batch_util.hpp"
#include "trovek/field/big_uint.hpp"
#include "trovek/field/types.hpp"

namespace vindra::lookup {

namespace detail {
// Shared panic for out-of-range indices across the lookup code, reporting the length and the
// index.
void index_out_of_bounds(std::size_t len, std::size_t index) {
    platform::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}
}  // namespace detail

namespace {

const PolynomialValues<F>& table_column(std::span<const PolynomialValues<F>> table, std::size_t i) {
    return detail::at(table, i);
}

// Keeps the order of first appearance while dropping repeated indices.
void push_unique(std::vector<std::size_t>& out, std::unordered_set<std::size_t>& seen, std::size_t i) {
    if (seen.insert(i).second) out.push_back(i);
}

// The inverses of xs, or the zero-denominator error naming the first zero row.
platform::Result<std::vector<F>> checked_batch_inverse(std::span<const F> xs) {
    // The scan runs first, so batch_multiplicative_inverse is reached only when no row is zero.
    for (std::size_t r = 0; r < xs.size(); ++r) {
        if (xs[r].is_zero()) return platform::failf("Tried to invert zero: lookup denominator vanishes on row {}", r);
    }
    return trovek::field::batch_multiplicative_inverse<F>(xs);
}

}  // namespace

// One local term with coefficient one and no constant, so the column reads trace column i
// unchanged.
Column Column::single(std::size_t i) { return Column{{{i, F::one()}}, {}, F::zero()}; }

std::vector<Column> Column::singles(std::span<const std::size_t> indices) {
    std::vector<Column> out;
    out.reserve(indices.size());
    for (std::size_t i : indices) out.push_back(single(i));
    return out;
}

// Half-open range: singles_range(2, 5) yields columns 2, 3 and 4, and begin >= end yields none.
std::vector<Column> Column::singles_range(std::size_t begin, std::size_t end) {
    std::vector<Column> out;
    for (std::size_t i = begin; i < end; ++i) out.push_back(single(i));
    return out;
}

Column Column::constant_column(F c) { return Column{{}, {}, c}; }

Column Column::linear_combination_with_constant(std::vector<std::pair<std::size_t, F>> terms, F constant) {
    // A linear combination needs at least one term; a constant alone is built with
    // constant_column.
    if (terms.empty()) platform::panic("assertion failed: !v.is_empty()");
    return Column{std::move(terms), {}, constant};
}

// Indices may repeat, and local terms come before next terms; callers that need each index once go
// through push_unique.
std::vector<std::size_t> Column::relevant_columns() const {
    std::vector<std::size_t> out;
    out.reserve(local_terms.size() + next_terms.size());
    for (const auto& t : local_terms) out.push_back(t.first);
    for (const auto& t : next_terms) out.push_back(t.first);
    return out;
}

std::vector<F> Column::eval_all_rows(std::span<const PolynomialValues<F>> table) const {
    // The row count is the length of table column 0, so an empty table is an index failure.
    const std::size_t n = table_column(table, 0).len();
    std::vector<F> out(n, constant);
    for (const auto& [i, c] : local_terms) {
        const auto& col = table_column(table, i).values;
        // Local terms stop at the shorter of n and the column, so rows past a short column keep
        // only the constant and the other terms.
        const std::size_t rows = std::min(n, col.size());
        for (std::size_t r = 0; r < rows; ++r) out[r] += c * col[r];
    }
    for (const auto& [i, c] : next_terms) {
        const auto& col = table_column(table, i).values;
        for (std::size_t r = 0; r < n; ++r) {
            // Next terms wrap around: row r reads row r+1, and the last row reads row 0. With n =
            // 4, rows 0 to 3 read rows 1, 2, 3 and 0.
            const std::size_t rn = (r + 1) % n;
            if (rn >= col.size()) detail::index_out_of_bounds(col.size(), rn);
            out[r] += c * col[rn];
        }
    }
    return out;
}

// Collects the columns of both factors of each product, then of the linear terms, each index once.
std::vector<std::size_t> Filter::relevant_columns() const {
    std::vector<std::size_t> out;
    std::unordered_set<std::size_t> seen;
    for (const auto& [a, b] : products) {
        for (std::size_t i : a.relevant_columns()) push_unique(out, seen, i);
        for (std::size_t i : b.relevant_columns()) push_unique(out, seen, i);
    }
    for (const auto& c : linear_terms) {
        for (std::size_t i : c.relevant_columns()) push_unique(out, seen, i);
    }
    return out;
}

// Each row's value is the sum of a*b over the products plus the sum of the linear columns; with
// neither it is zero on every row.
std::vector<F> Filter::eval_all_rows(std::span<const PolynomialValues<F>> table) const {
    const std::size_t n = table_column(table, 0).len();
    std::vector<F> out(n, F::zero());
    for (const auto& [a, b] : products) {
        const auto va = a.eval_all_rows(table);
        const auto vb = b.eval_all_rows(table);
        for (std::size_t r = 0; r < n; ++r) out[r] += va[r] * vb[r];
    }
    for (const auto& c : linear_terms) {
        const auto v = c.eval_all_rows(table);
        for (std::size_t r = 0; r < n; ++r) out[r] += v[r];
    }
    return out;
}

// Order of first appearance: looking columns, table, frequencies, then filters.
std::vector<std::size_t> Lookup::all_column_indices() const {
    std::vector<std::size_t> out;
    std::unordered_set<std::size_t> seen;
    for (const auto& c : columns) {
        for (std::size_t i : c.relevant_columns()) push_unique(out, seen, i);
    }
    for (std::size_t i : table.relevant_columns()) push_unique(out, seen, i);
    for (std::size_t i : frequencies.relevant_columns()) push_unique(out, seen, i);
    for (const auto& f : filters) {
        for (std::size_t i : f.relevant_columns()) push_unique(out, seen, i);
    }
    return out;
}

// One helper per chunk of s looking columns, plus one column for Z. Example: 5 columns with s = 2
// give ceil(5/2) = 3 helpers, 4 columns in all.
std::size_t Lookup::num_helper_columns(std::size_t constraint_degree) const {
    const std::size_t s = chunk_size(constraint_degree);
    if (s == 0) platform::panic("attempt to divide by zero");
    return (columns.size() + s - 1) / s + 1;
}

std::size_t num_lookup_helper_columns(std::span<const Lookup> lookups, std::size_t constraint_degree,
                                      std::size_t num_challenges) {
    std::size_t per_challenge = 0;
    for (const Lookup& l : lookups) per_challenge += l.num_helper_columns(constraint_degree);
    return num_challenges * per_challenge;
}

platform::Result<std::vector<PolynomialValues<F>>> get_helper_cols(std::span<const PolynomialValues<F>> trace,
                                                                   std::size_t degree,
                                                                   std::span<const LookingEntry> entries,
                                                                   GrandProductChallenge<F> challenge,
                                                                   std::size_t constraint_degree) {
    const std::size_t s = chunk_size(constraint_degree);
    if (s == 0) platform::panic("chunk size must be non-zero");
    std::vector<PolynomialValues<F>> out;
    // One output column per chunk of s entries; each column sums, row by row, filter over
    // denominator for the entries in its chunk.
    out.reserve((entries.size() + s - 1) / s);
    std::vector<F> values(degree);
    for (std::size_t start = 0; start < entries.size(); start += s) {
        const std::size_t end = std::min(entries.size(), start + s);
        std::vector<F> acc(degree, F::zero());
        for (std::size_t e = start; e < end; ++e) {
            const auto& [cols, filter] = entries[e];
            if (cols.size() == 1) {
                // A single column is shifted by gamma directly; wider entries are combined row by
                // row through combine_base.
                values = cols[0].eval_all_rows(trace);
                for (F& v : values) v += challenge.gamma;
            } else {
                std::vector<std::vector<F>> per_col;
                per_col.reserve(cols.size());
                for (const Column& c : cols) per_col.push_back(c.eval_all_rows(trace));
                std::vector<F> row(cols.size());
                values.assign(degree, F::zero());
                for (std::size_t r = 0; r < degree; ++r) {
                    for (std::size_t j = 0; j < cols.size(); ++j) row[j] = per_col[j][r];
                    values[r] = challenge.combine_base(row);
                }
            }
            // The inversion and the accumulation below assume exactly degree values; a column
            // evaluated on a trace of another length stops here.
            if (values.size() != degree) detail::index_out_of_bounds(values.size(), degree);
            // A zero denominator on any row returns the error at once, and no helper column is
            // returned.
            const auto inv = TRY(checked_batch_inverse(values));
            const auto w = filter.eval_all_rows(trace);
            for (std::size_t r = 0; r < degree; ++r) acc[r] += inv[r] * w[r];
        }
        out.emplace_back(std::move(acc));
    }
    return out;
}

platform::Result<std::vector<PolynomialValues<F>>> lookup_helper_columns(const Lookup& lookup,
                                                                         std::span<const PolynomialValues<F>> trace,
                                                                         F challenge, std::size_t constraint_degree) {
    // Each looking column pairs with the filter at the same index.
    if (lookup.columns.size() != lookup.filters.size()) {
        platform::panicf("assertion `left == right` failed: Each column must have a filter\n  left: {}\n right: {}",
                         lookup.columns.size(), lookup.filters.size());
    }
    const std::size_t n = table_column(trace, 0).len();
    // The product is widened to 128 bits, so n times the column count cannot overflow before it is
    // compared with the field order, below which the assertion requires the total number of logUp
    // entries to stay.
    const unsigned __int128 total = static_cast<unsigned __int128>(n) * lookup.columns.size();
    if (total >= F::ORDER) {
        platform::panic("assertion failed: BigUint::from(num_total_logup_entries) < F::characteristic()");
    }
    const std::size_t s = chunk_size(constraint_degree);
    if (s == 0) platform::panic("attempt to divide by zero");
    // k is the helper count without Z: the same ceiling as in num_helper_columns, minus one.
    const std::size_t k = (lookup.columns.size() + s - 1) / s;

    std::vector<LookingEntry> entries;
    entries.reserve(lookup.columns.size());
    for (std::size_t i = 0; i < lookup.columns.size(); ++i) {
        entries.emplace_back(std::vector<Column>{lookup.columns[i]}, lookup.filters[i]);
    }
    // Every entry holds one column, so get_helper_cols takes its single-column path for each of
    // them.
    auto columns = TRY(get_helper_cols(trace, n, entries, GrandProductChallenge<F>{F::one(), challenge}, constraint_degree));
    if (columns.size() != k) {
        platform::panicf("assertion `left == right` failed\n  left: {}\n right: {}", columns.size(), k);
    }

    std::vector<F> shifted_table = lookup.table.eval_all_rows(trace);
    for (F& t : shifted_table) t += challenge;
    // Table rows are shifted by the same challenge as the looked values, and a zero there fails
    // the same way as a zero helper denominator.
    const auto table_inverse = TRY(checked_batch_inverse(shifted_table));
    const auto frequencies = lookup.frequencies.eval_all_rows(trace);

    std::vector<F> z(n, F::zero());
    // Z is 0 on row 0, and each step adds that row's helper sum minus frequency over shifted
    // table; the last row's own term never enters. With n = 2: z = [0, h(0) -
    // m(0)/(t(0)+challenge)].
    for (std::size_t r = 0; r + 1 < n; ++r) {
        F helper_sum = F::zero();
        for (const auto& h : columns) helper_sum += h.values[r];
        z[r + 1] = z[r] + helper_sum - frequencies[r] * table_inverse[r];
    }
    // Z goes last, so the result has k + 1 columns, the count num_helper_columns gives.
    columns.emplace_back(std::move(z));
    return columns;
}

}  // namespace vindra::lookup
