// Native evaluation of columns, given by their values on the trace subgroup,
// at an extension point, by the barycentric formula
//   f(x) = (x^n - 1) / n * sum_i v_i w_i / (x - w_i).
// Each 1 / (x - w_i) is written as ((c0 - w_i) - c1 X) / ((c0 - w_i)^2 - 7 c1^2)
// for x = c0 + c1 X, so only base-field norms are inverted (one inversion per
// chunk of 1024 points), and the per-row factor is shared by all columns. The
// cost is linear in n times the number of columns; no coefficient form is made.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "trovek/field/polynomial.hpp"

namespace vindra::verifier {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;
using trovek::field::QuadraticExtension;

// One value per column at x. subgroup_points are the n = 2^k points
// 1, g, .., g^(n-1); every column has n values. A first column whose length is
// not a power of two is the failure "Not a power of two: {}". When x is a
// subgroup point the columns' values at its row are returned exactly.
std::vector<QuadraticExtension> eval_columns_at_point(std::span<const PolynomialValues<GoldilocksField>> columns,
                                                      QuadraticExtension x,
                                                      std::span<const GoldilocksField> subgroup_points);

// The values at zeta and at g zeta; degree_bits above 32 is the failure
// "assertion failed: n_log <= Self::TWO_ADICITY".
std::pair<std::vector<QuadraticExtension>, std::vector<QuadraticExtension>> eval_columns_at_zeta_and_next(
    std::span<const PolynomialValues<GoldilocksField>> columns, QuadraticExtension zeta, std::size_t degree_bits);

}  // namespace vindra::verifier
