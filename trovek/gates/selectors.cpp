/*
 * Builds the selector constant columns that tell each row which gate it holds. Each row's gate is
 * first found as an index into the sorted gate list. If every gate fits under one selector, a
 * single polynomial holds those indices. Otherwise, consecutive gates are grouped greedily. Each
 * group gets one polynomial that holds the gate index on its own rows and UNUSED_SELECTOR on all
 * other rows. The lookup helpers build 0/1 columns that mark row ranges of each lookup table.
 */
#include "trovek/gates/selectors.hpp"

#include "platform/panic.hpp"

namespace trovek::gates::selectors {

namespace {

// Gate index of every row: the first gate of the list with the row's id.
std::vector<std::size_t> row_gate_indices(std::span<const GateRef> gates, std::span<const GateInstance> instances) {
    std::vector<std::size_t> out;
    out.reserve(instances.size());
    // Linear search on each row, costing rows times gates. If a gate appears twice in the list,
    // the first equal entry wins.
    for (const auto& inst : instances) {
        std::size_t i = 0;
        while (i < gates.size() && !(gates[i] == inst.gate)) ++i;
        // A row whose gate is missing from the list aborts the build, so no row is left without an
        // index.
        if (i == gates.size()) platform::panicf("row gate {} is not in the gate list", inst.gate.id());
        out.push_back(i);
    }
    return out;
}

}  // namespace

std::pair<std::vector<PolynomialValues<GoldilocksField>>, SelectorsInfo> selector_polynomials(
    std::span<const GateRef> gates, std::span<const GateInstance> instances, std::size_t max_degree) {
    if (gates.empty()) platform::panic("No gates?");
    const std::size_t g = gates.size();
    const std::size_t n = instances.size();
    // Given the header's precondition that gates are sorted by degree, the last gate has the
    // highest degree.
    const std::size_t d = gates.back()->degree();
    const auto index_of_row = row_gate_indices(gates, instances);

    // A gate's filter multiplies over the other g - 1 indices, and its constraints add degree d on
    // top. For example, with g = 3 and d = 3 the total is 5, which fits under max_degree 8 with
    // one polynomial.
    if (g + d - 1 <= max_degree) {
        std::vector<GoldilocksField> values(n);
        for (std::size_t j = 0; j < n; ++j) values[j] = GoldilocksField(index_of_row[j]);
        std::vector<PolynomialValues<GoldilocksField>> polys;
        polys.emplace_back(std::move(values));
        return {std::move(polys), SelectorsInfo{std::vector<std::size_t>(g, 0), {IndexRange{0, g}}}};
    }
    // This check also keeps the grouping loop finite. Every gate then has degree below max_degree,
    // so each group takes at least one gate and start always advances.
    if (d >= max_degree) {
        platform::panicf("{} has too high degree. Consider increasing `quotient_degree_factor`.", gates.back().id());
    }

    std::vector<IndexRange> groups;
    std::size_t start = 0;
    while (start < g) {
        std::size_t size = 0;
        while (start + size < g && size + gates[start + size]->degree() < max_degree) ++size;
        groups.push_back(IndexRange{start, start + size});
        start += size;
    }
    std::vector<std::size_t> selector_indices(g);
    for (std::size_t q = 0; q < groups.size(); ++q) {
        for (std::size_t k = groups[q].start; k < groups[q].end; ++k) selector_indices[k] = q;
    }
    std::vector<PolynomialValues<GoldilocksField>> polys(
        groups.size(), PolynomialValues<GoldilocksField>(std::vector<GoldilocksField>(n)));
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t i = index_of_row[j];
        const std::size_t r = selector_indices[i];
        for (std::size_t q = 0; q < groups.size(); ++q) {
            // Only the row's own group polynomial gets the gate index, and every other polynomial
            // gets the marker, so a row is selected in exactly one group.
            polys[q].values[j] = GoldilocksField(q == r ? i : UNUSED_SELECTOR);
        }
    }
    return {std::move(polys), SelectorsInfo{std::move(selector_indices), std::move(groups)}};
}

// The gate list is ignored. Per table, polynomial 0 covers rows last_table_row through
// first_table_row inclusive, and polynomial 1 covers rows from last_lookup_row up to but not
// including last_table_row. Polynomial 2 marks the row after first_table_row, and polynomial 3
// marks last_lookup_row. For example, (2, 5, 7) sets rows 5–7, rows 2–4, row 8 and row 2.
std::vector<PolynomialValues<GoldilocksField>> selectors_lookup(std::span<const GateRef>,
                                                                std::span<const GateInstance> instances,
                                                                std::span<const LookupWire> lookup_rows) {
    const std::size_t n = instances.size();
    std::vector<PolynomialValues<GoldilocksField>> polys(
        4, PolynomialValues<GoldilocksField>(std::vector<GoldilocksField>(n)));
    auto set = [&](std::size_t p, std::size_t row) {
        // Each write is bounds-checked, so a table ending on the final row panics when polynomial
        // 2 tries to mark row n.
        if (row >= n) platform::panicf("index out of bounds: the len is {} but the index is {}", n, row);
        polys[p].values[row] = GoldilocksField::one();
    };
    for (const auto& w : lookup_rows) {
        for (std::size_t r = w.last_table_row; r <= w.first_table_row; ++r) set(0, r);
        for (std::size_t r = w.last_lookup_row; r < w.last_table_row; ++r) set(1, r);
        set(2, w.first_table_row + 1);
        set(3, w.last_lookup_row);
    }
    return polys;
}

// One polynomial per table, in lookup_rows order, all zero except a 1 at that table's
// last_table_row.
std::vector<PolynomialValues<GoldilocksField>> selector_ends_lookups(std::span<const LookupWire> lookup_rows,
                                                                     std::span<const GateInstance> instances) {
    const std::size_t n = instances.size();
    std::vector<PolynomialValues<GoldilocksField>> polys;
    for (const auto& w : lookup_rows) {
        std::vector<GoldilocksField> v(n);
        if (w.last_table_row >= n) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", n, w.last_table_row);
        }
        v[w.last_table_row] = GoldilocksField::one();
        polys.emplace_back(std::move(v));
    }
    return polys;
}

}  // namespace trovek::gates::selectors
