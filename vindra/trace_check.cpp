/*
 * Checks each lookup of a trace by keeping a balance per table value: table multiplicities are
 * added, and the filter weights of matching looking values are subtracted. It returns the first
 * failure it finds, in lookup order. A failure is a lookup whose looking column and filter counts
 * differ, a weighted looking value absent from the table, or a value left with a non-zero balance.
 */
#include "vindra/trace_check.hpp"

namespace vindra::trace_check::detail {

platform::Status check_lookups(std::span<const lookup::Lookup> lookups,
                               std::span<const PolynomialValues<GoldilocksField>> trace) {
    using F = GoldilocksField;
    for (std::size_t l = 0; l < lookups.size(); ++l) {
        const auto& lk = lookups[l];
        // Filter k weights looking column k, so the two lists must have equal length.
        if (lk.columns.size() != lk.filters.size()) {
            return platform::failf("Lookup {} has {} looking columns but {} filters", l, lk.columns.size(),
                                   lk.filters.size());
        }
        const auto table = lk.table.eval_all_rows(trace);
        const auto frequencies = lk.frequencies.eval_all_rows(trace);
        // value -> multiplicity still to be matched by looking values
        std::unordered_map<std::uint64_t, F> balance;
        // Keys are canonical values, so repeated table values merge. For example, two rows holding
        // 4 with frequencies 1 and 2 give balance[4] = 3.
        for (std::size_t r = 0; r < table.size(); ++r) balance[table[r].canonical()] += frequencies[r];
        for (std::size_t k = 0; k < lk.columns.size(); ++k) {
            const auto values = lk.columns[k].eval_all_rows(trace);
            const auto weights = lk.filters[k].eval_all_rows(trace);
            for (std::size_t r = 0; r < values.size(); ++r) {
                // A row with zero filter weight is skipped entirely, so its value need not appear
                // in the table.
                if (weights[r].is_zero()) continue;
                const auto it = balance.find(values[r].canonical());
                if (it == balance.end()) {
                    return platform::failf("Lookup {}: value {} of looking column {} on row {} is not in the table", l,
                                           values[r], k, r);
                }
                // The weight is a field element, not a flag: a weight of 2 takes off two units of
                // multiplicity.
                it->second -= weights[r];
            }
        }
        // Report the smallest unbalanced value, so the message does not depend
        // on the hash map's order.
        std::optional<std::uint64_t> worst;
        for (const auto& [v, m] : balance) {
            // Keeps the smallest value among the non-zero balances.
            if (!m.is_zero() && (!worst || v < *worst)) worst = v;
        }
        if (worst) {
            return platform::failf("Lookup {} is unbalanced: table value {} has multiplicity off by {}", l, *worst,
                                   balance[*worst]);
        }
    }
    return {};
}

}  // namespace vindra::trace_check::detail
