// Points of the low-degree-extension coset and evaluation of many
// polynomials at many points (the verifier side recomputes openings with
// these), and the per-point rows of a list of value polynomials.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"

namespace trovek::util {

// COSET_SHIFT * w^rev(index), w = root_of_unity(lde_bits), rev the reversal
// of the lowest lde_bits bits of index: the point of the committed leaf at
// position index (leaves are in bit-reversed order). lde_bits > 32 is the
// failure "assertion failed: n_log <= Self::TWO_ADICITY".
field::GoldilocksField lde_coset_point(std::size_t index, std::size_t lde_bits);

// result[j][k] = polys[k](points[j]); with no polynomials, one empty list per
// point. Polynomials are evaluated in parallel on the worker pool.
std::vector<std::vector<field::GoldilocksField>> evaluate_polynomials_at_points(
    std::span<const field::PolynomialCoeffs<field::GoldilocksField>> polys,
    std::span<const field::GoldilocksField> points);

// Row i holds every polynomial's value i, in polynomial order (the parallel
// transpose). No polynomials, or value lists shorter than the first, are an
// internal failure.
std::vector<std::vector<field::GoldilocksField>> transpose_poly_values(
    std::vector<field::PolynomialValues<field::GoldilocksField>> polys);

}  // namespace trovek::util
