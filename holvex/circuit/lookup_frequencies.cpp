/*
 * Supplies the pieces behind the header's fill routine: lookup_column_indices tells the caller
 * which columns to copy out, count_frequencies turns the copied columns into per-table-row counts,
 * and frequencies_column says where those counts go. count_frequencies first runs three
 * independent pool passes that evaluate every looking column, filter and table on all rows. It
 * then runs one counting pass per lookup and looks at the recorded misses only after every pass
 * has finished.
 */
#include "holvex/circuit/lookup_frequencies.hpp"

namespace holvex::circuit::lookup_frequencies {

// A column read twice appears twice in the result, and constants add no index; the caller only
// marks indices as used, so repeats do no harm.
std::vector<std::size_t> lookup_column_indices(const vindra::lookup::Lookup& lookup) {
    std::vector<std::size_t> out;
    const auto add_column = [&](const vindra::lookup::Column& c) {
        for (const auto& [i, coeff] : c.local_terms) out.push_back(i);
        for (const auto& [i, coeff] : c.next_terms) out.push_back(i);
    };
    for (const auto& c : lookup.columns) add_column(c);
    add_column(lookup.table);
    add_column(lookup.frequencies);
    for (const auto& f : lookup.filters) {
        for (const auto& [a, b] : f.products) {
            add_column(a);
            add_column(b);
        }
        for (const auto& c : f.linear_terms) add_column(c);
    }
    return out;
}

// Counts can only be written into a plain column, so the expression must be exactly one local term
// with coefficient one, no next-row terms and a zero constant; any other shape panics.
std::size_t frequencies_column(const vindra::lookup::Lookup& lookup) {
    const auto& f = lookup.frequencies;
    if (f.local_terms.size() != 1 || f.local_terms[0].second != F::one() || !f.next_terms.empty() ||
        !f.constant.is_zero()) {
        platform::panic("Frequency column should be a single column");
    }
    return f.local_terms[0].first;
}

platform::Result<std::vector<std::vector<std::uint64_t>>> count_frequencies(
    std::span<const vindra::lookup::Lookup> lookups, std::span<const Values> columns) {
    // n is the longest column, because unused columns are one-value placeholders: with 8 rows,
    // used columns of length 8 and placeholders of length 1 give n = 8, and every count vector
    // gets 8 entries.
    const std::size_t n = columns.empty() ? 0 : [&] {
        std::size_t m = 0;
        for (const auto& c : columns) m = std::max(m, c.len());
        return m;
    }();
    // Flattened looking columns and filters, with each lookup's range.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<const vindra::lookup::Column*> looking;
    std::vector<const vindra::lookup::Filter*> filters;
    for (const auto& l : lookups) {
        // Each range is (start, count) into the flattened vectors; filter i is paired with looking
        // column i, and .at throws std::out_of_range if a lookup has fewer filters than columns.
        ranges.emplace_back(looking.size(), l.columns.size());
        for (std::size_t i = 0; i < l.columns.size(); ++i) {
            looking.push_back(&l.columns[i]);
            filters.push_back(&l.filters.at(i));
        }
    }
    std::vector<std::vector<F>> looking_values(looking.size()), filter_values(filters.size()),
        table_values(lookups.size());
    platform::pool::for_each_index(looking.size(), [&](std::size_t i) { looking_values[i] = looking[i]->eval_all_rows(columns); });
    platform::pool::for_each_index(filters.size(), [&](std::size_t i) { filter_values[i] = filters[i]->eval_all_rows(columns); });
    platform::pool::for_each_index(lookups.size(), [&](std::size_t i) { table_values[i] = lookups[i].table.eval_all_rows(columns); });

    struct Missing {
        std::size_t column;
        std::size_t row;
        std::uint64_t value;
    };
    std::vector<std::vector<std::uint64_t>> counts(lookups.size());
    std::vector<std::optional<Missing>> missing(lookups.size());
    platform::pool::for_each_index(lookups.size(), [&](std::size_t l) {
        std::unordered_map<std::uint64_t, std::size_t> where;
        where.reserve(n);
        // Later rows overwrite earlier ones, so a repeated table value maps to its last row: for
        // the table 0, 0, 1, the value 0 is credited to row 1.
        for (std::size_t r = 0; r < table_values[l].size(); ++r) where[table_values[l][r].canonical()] = r;
        auto& cnt = counts[l];
        cnt.assign(n, 0);
        const auto [first, len] = ranges[l];
        for (std::size_t i = first; i < first + len; ++i) {
            const auto& vals = looking_values[i];
            const auto& filt = filter_values[i];
            for (std::size_t r = 0; r < vals.size(); ++r) {
                // A zero filter skips the row entirely, so the value needs no table entry.
                if (filt[r].is_zero()) continue;
                const auto it = where.find(vals[r].canonical());
                if (it == where.end()) {
                    // Only the first miss per lookup is kept (columns in order, then rows), and
                    // the column number is relative to that lookup.
                    if (!missing[l]) missing[l] = Missing{i - first, r, vals[r].canonical()};
                    continue;
                }
                // A filter other than 0 or 1 still has its value checked for membership but adds
                // nothing to the count.
                if (filt[r] == F::one()) ++cnt[it->second];
            }
        }
    });
    // The error goes to the lowest-numbered lookup with a miss, checked after all pool work, so
    // the message does not depend on thread scheduling.
    for (std::size_t l = 0; l < lookups.size(); ++l) {
        if (missing[l]) {
            return platform::failf("Lookup {}: looking column {} holds {} on row {}, a value its table does not contain",
                                   l, missing[l]->column, missing[l]->value, missing[l]->row);
        }
    }
    return counts;
}

}  // namespace holvex::circuit::lookup_frequencies
