// Barycentric Lagrange interpolation through n points (x_i, y_i).
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::field {

// w_i = 1 / prod_{j != i} (x_i - x_j), the products (j ascending) inverted
// together with one batch inversion. Two equal x values are the failure
// "Tried to invert zero".
template <class F>
std::vector<F> barycentric_weights(std::span<const std::pair<F, F>> points);

// The value at x of the polynomial of degree below n through the points:
// y_i of the first point with x_i = x, else
// prod_i (x - x_i) * sum_i w_i / (x - x_i) * y_i. Weights shorter than the
// points are an internal failure (index out of bounds).
template <class F>
F interpolate(std::span<const std::pair<F, F>> points, F x, std::span<const F> weights);

extern template std::vector<GoldilocksField> barycentric_weights(std::span<const std::pair<GoldilocksField, GoldilocksField>>);
extern template std::vector<QuadraticExtension> barycentric_weights(
    std::span<const std::pair<QuadraticExtension, QuadraticExtension>>);
extern template GoldilocksField interpolate(std::span<const std::pair<GoldilocksField, GoldilocksField>>, GoldilocksField,
                                            std::span<const GoldilocksField>);
extern template QuadraticExtension interpolate(std::span<const std::pair<QuadraticExtension, QuadraticExtension>>,
                                               QuadraticExtension, std::span<const QuadraticExtension>);

}  // namespace trovek::field
