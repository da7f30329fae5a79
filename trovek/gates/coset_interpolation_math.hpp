// Native arithmetic of the coset interpolation gate: its sizing, the
// barycentric weights of the subgroup, the chunking of the barycentric sum
// and the chunk step in QuadraticExtension and in ExtensionAlgebra.
//
// Over the points x_k with weights w_k and values v_k, the chunk step keeps
// (eval, prod) with eval = sum_k w_k v_k prod_{j != k, j seen} (x - x_j) and
// prod = prod_{k seen} (x - x_k); started from (0, 1) over all n points, eval
// is the interpolating polynomial's value at x.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/field/extension_algebra.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::gates::coset_interpolation {

using field::ExtensionAlgebra;
using field::GoldilocksField;
using field::QuadraticExtension;

// The gate's shape for subgroup_bits b and degree d (n = 2^b points, q
// intermediate steps). Wire numbering of one row.
struct CosetShape {
    std::size_t subgroup_bits = 0;
    std::size_t degree = 0;

    std::size_t num_points() const { return std::size_t{1} << subgroup_bits; }
    std::size_t num_intermediates() const { return (num_points() - 2) / (degree - 1); }

    std::size_t wire_shift() const { return 0; }
    std::size_t wire_value(std::size_t i) const { return 1 + 2 * i; }
    std::size_t wire_evaluation_point() const { return 1 + 2 * num_points(); }
    std::size_t wire_evaluation_value() const { return 3 + 2 * num_points(); }
    std::size_t wire_intermediate_eval(std::size_t i) const { return 5 + 2 * num_points() + 2 * i; }
    std::size_t wire_intermediate_prod(std::size_t i) const {
        return 5 + 2 * num_points() + 2 * num_intermediates() + 2 * i;
    }
    std::size_t wire_shifted_evaluation_point() const { return 5 + 2 * num_points() + 4 * num_intermediates(); }

    std::size_t num_wires() const { return wire_shifted_evaluation_point() + 2; }
    std::size_t num_routed_wires() const { return 5 + 2 * num_points(); }
    std::size_t num_constraints() const { return 4 * num_intermediates() + 4; }

    // Chunk 0 is points [0, d); chunk i + 1 is [1 + (d - 1)(i + 1), min(that + d - 1, n)).
    std::pair<std::size_t, std::size_t> chunk(std::size_t index) const {
        if (index == 0) return {0, degree};
        const std::size_t s = 1 + (degree - 1) * index;
        return {s, std::min(s + degree - 1, num_points())};
    }
};

// Sizing rule of with_max_degree: q = (n - 2) / (m - 1), d = (n - 2) / (q + 1) + 2.
// m < 2 panics "need at least quadratic constraints"; b > 32 panics with the
// two-adicity assertion; b = 0 (one point, outside the gate's range) panics.
CosetShape shape_with_max_degree(std::size_t subgroup_bits, std::size_t max_degree);

// w_i = 1 / prod_{j != i} (w^i - w^j) over the subgroup of order 2^b (j
// ascending, one batch inversion).
std::vector<GoldilocksField> subgroup_barycentric_weights(std::size_t subgroup_bits);

// One chunk step in the extension field. The slices must be non-empty and of
// equal length (else panic).
std::pair<QuadraticExtension, QuadraticExtension> partial_interpolate(std::span<const GoldilocksField> domain,
                                                                      std::span<const QuadraticExtension> values,
                                                                      std::span<const GoldilocksField> weights,
                                                                      QuadraticExtension x,
                                                                      QuadraticExtension initial_eval,
                                                                      QuadraticExtension initial_prod);

// The same in the extension algebra (x_k subtracted from the lowest
// coordinate of x, values scaled by the base weights coordinate-wise).
std::pair<ExtensionAlgebra, ExtensionAlgebra> partial_interpolate_ext_algebra(
    std::span<const GoldilocksField> domain, std::span<const ExtensionAlgebra> values,
    std::span<const GoldilocksField> weights, ExtensionAlgebra x, ExtensionAlgebra initial_eval,
    ExtensionAlgebra initial_prod);

}  // namespace trovek::gates::coset_interpolation
