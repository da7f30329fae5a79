// The permutation argument: the copy constraints become a partition of all
// wire and virtual-target slots (a union-find forest), whose roots are the
// representatives that witness generation stores values under, and the
// num_routed_wires sigma polynomials that cycle each partition's routed
// positions.
//
// Slots: wire (row, column) is row * num_wires + column (every column);
// virtual target i is num_wires * degree + i. Positions: routed wire
// (row, column) is column * degree + row.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::plonk::permutation_argument {

using field::GoldilocksField;
using field::PolynomialValues;
using iop::target::Target;

class Forest {
public:
    // Every slot its own partition.
    Forest(std::size_t num_wires, std::size_t num_routed_wires, std::size_t degree, std::size_t num_virtual_targets);

    std::size_t target_index(const Target& t) const { return t.witness_index(num_wires, degree); }
    // Unites the partitions of x and y; x's root stays the root.
    void merge(const Target& x, const Target& y);
    // Afterwards parents[i] is the root of slot i for every i.
    void compress_paths();
    // Requires compressed paths. Column c's polynomial holds at row r
    // k_is[j] * subgroup[i] for the position (j, i) that sigma sends (c, r)
    // to. Fails when the positions or slots do not fit in 32 bits, or with
    // "chunk size must be non-zero" for degree 0.
    std::vector<PolynomialValues<GoldilocksField>> get_sigma_polys(std::span<const GoldilocksField> k_is,
                                                                   std::span<const GoldilocksField> subgroup) const;

    std::vector<std::size_t> parents;
    std::size_t num_wires;
    std::size_t num_routed_wires;
    std::size_t degree;

private:
    std::size_t find_root(std::size_t s);
};

}  // namespace trovek::plonk::permutation_argument
