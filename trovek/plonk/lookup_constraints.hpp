// The lookup constraints, written once over the field of evaluation (see
// lookup.hpp).
#pragma once

#include "platform/panic.hpp"

namespace trovek::plonk::lookup {

// The length checks mirror the indexing below: local and next hold RE followed by P_1 .. P_m, so
// each needs num_sldc + 1 entries; selectors are read at 0 to 3 and then at 4 + i for each table
// i.
template <class T, class Wire>
std::vector<T> check_lookup_constraints(const circuit_data::CommonCircuitData& common, Wire wire,
                                        std::span<const T> local, std::span<const T> next,
                                        std::span<const T> selectors, std::span<const T> deltas,
                                        std::span<const T> table_values) {
    const LookupDims d = dims(common);
    const std::size_t nt = common.luts.size();
    if (local.size() < d.num_sldc + 1 || next.size() < d.num_sldc + 1 || selectors.size() < 4 + nt ||
        deltas.size() < 4 || table_values.size() < nt) {
        platform::panic("index out of bounds: lookup values, selectors or deltas are too short");
    }
    const T a = deltas[0], b = deltas[1], alpha = deltas[2], delta = deltas[3];
    const T re = local[0];
    std::vector<T> out;
    out.reserve(4 + nt + 2 * d.num_sldc);
    // The first three entries force P_m to zero where selector 3 is set, and both P_1 and RE to
    // zero where selector 2 is set.
    out.push_back(selectors[3] * local[d.num_sldc]);
    out.push_back(selectors[2] * local[1]);
    out.push_back(selectors[2] * re);
    for (std::size_t i = 0; i < nt; ++i) out.push_back(selectors[4 + i] * (re - table_values[i]));
    // Horner's rule from the next row's RE: with two table slots, fold = (RE_next delta + e_0)
    // delta + e_1, where e_s = in + B out.
    T fold = next[0];
    for (std::size_t s = 0; s < d.lut_slots; ++s) fold = fold * delta + (wire(3 * s) + b * wire(3 * s + 1));
    out.push_back(selectors[0] * (re - fold));
    for (std::size_t k = 1; k <= d.num_sldc; ++k) {
        // For k = 1 the previous sum is the next row's P_m, so the chain of partial sums continues
        // from row to row.
        const T prev = k == 1 ? next[d.num_sldc] : local[k - 1];
        const T diff = local[k] - prev;
        {
            // Partial sum k covers table slots [lo, hi), cut off at lut_slots. For example,
            // lut_degree 2 and three slots give {0, 1} for k = 1 and {2} for k = 2.
            const std::size_t lo = (k - 1) * d.lut_degree, hi = std::min(k * d.lut_degree, d.lut_slots);
            T prod = T::one(), sum = T::zero();
            for (std::size_t s = lo; s < hi; ++s) {
                const T den = alpha - (wire(3 * s) + a * wire(3 * s + 1));
                // sum_s m_s prod_{j != s}: extend the running sum by one factor.
                sum = sum * den + wire(3 * s + 2) * prod;
                prod = prod * den;
            }
            // This equals diff times the product of the denominators minus the sum of m_s times
            // the other denominators. It is zero exactly when diff = sum m_s / den_s, and the form
            // needs no division.
            out.push_back(selectors[0] * (prod * diff - sum));
        }
        {
            const std::size_t lo = (k - 1) * d.lu_degree, hi = std::min(k * d.lu_degree, d.lu_slots);
            T prod = T::one(), sum = T::zero();
            for (std::size_t s = lo; s < hi; ++s) {
                // Looking slots take two wires each and carry no multiplicity.
                const T den = alpha - (wire(2 * s) + a * wire(2 * s + 1));
                sum = sum * den + prod;
                prod = prod * den;
            }
            // The plus sign makes diff = -sum 1 / den_s, the subtraction for the lookup rows.
            out.push_back(selectors[1] * (prod * diff + sum));
        }
    }
    // The output holds 3 + nt + 1 + 2 num_sldc entries, which matches the reserve.
    return out;
}

}  // namespace trovek::plonk::lookup
