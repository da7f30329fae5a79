// Selector polynomials: the first constant columns of a circuit, telling on
// every row which gate sits there, with gates grouped so that each group's
// filter stays within the quotient degree. Also the selector polynomials of
// the lookup argument (computed only for circuits with lookup tables).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "trovek/field/polynomial.hpp"
#include "trovek/gates/gate.hpp"

namespace trovek::gates::selectors {

using field::GoldilocksField;
using field::PolynomialValues;
using gate::GateInstance;
using gate::GateRef;
using gate::IndexRange;

// Rows of one lookup table: the lowest LookupGate row, the lowest and the
// highest LookupTableGate row.
struct LookupWire {
    std::size_t last_lookup_row = 0;
    std::size_t last_table_row = 0;
    std::size_t first_table_row = 0;
    friend bool operator==(const LookupWire&, const LookupWire&) = default;
};

struct SelectorsInfo {
    std::vector<std::size_t> selector_indices;  // group of each gate
    std::vector<IndexRange> groups;             // one per selector polynomial
    std::size_t num_selectors() const { return groups.size(); }
    friend bool operator==(const SelectorsInfo&, const SelectorsInfo&) = default;
};

// The marker value of rows of another group.
inline constexpr std::uint64_t UNUSED_SELECTOR = 0xFFFFFFFFull;

// `gates` sorted by (degree, id); fails with "No gates?" for none and with
// "{} has too high degree. Consider increasing `quotient_degree_factor`."
// when the last gate cannot share any group.
std::pair<std::vector<PolynomialValues<GoldilocksField>>, SelectorsInfo> selector_polynomials(
    std::span<const GateRef> gates, std::span<const GateInstance> instances, std::size_t max_degree);

// The four lookup selector polynomials.
std::vector<PolynomialValues<GoldilocksField>> selectors_lookup(std::span<const GateRef> gates,
                                                                std::span<const GateInstance> instances,
                                                                std::span<const LookupWire> lookup_rows);

// One polynomial per lookup table, 1 on its last_table_row.
std::vector<PolynomialValues<GoldilocksField>> selector_ends_lookups(std::span<const LookupWire> lookup_rows,
                                                                     std::span<const GateInstance> instances);

}  // namespace trovek::gates::selectors
