/*
 * Computes the committed coset point for a leaf index and evaluates coefficient polynomials at
 * arbitrary points in parallel. Both evaluation and value columns are transposed so that each
 * result row holds one point's values in polynomial order.
 */
#include "trovek/util/coset_points.hpp"

#include "platform/pool.hpp"
#include "trovek/util/bits.hpp"
#include "trovek/util/transpose.hpp"

namespace trovek::util {

using field::GoldilocksField;

GoldilocksField lde_coset_point(std::size_t index, std::size_t lde_bits) {
    const GoldilocksField w = GoldilocksField::root_of_unity(lde_bits);
    // For lde_bits = 0, w = 1 and every exponent gives COSET_SHIFT; reverse_bits
    // returns 0 there instead of shifting by 64.
    const std::uint64_t r = reverse_bits(index, lde_bits);
    return GoldilocksField::coset_shift() * w.exp_u64(r);
}

std::vector<std::vector<GoldilocksField>> evaluate_polynomials_at_points(
    std::span<const field::PolynomialCoeffs<GoldilocksField>> polys, std::span<const GoldilocksField> points) {
    // Returns early with one empty row per point, so the transpose never sees an empty list.
    if (polys.empty()) return std::vector<std::vector<GoldilocksField>>(points.size());
    std::vector<std::vector<GoldilocksField>> per_poly(polys.size());
    // Each worker evaluates polynomial k at every point by Horner's rule, starting from the
    // highest coefficient; an empty coefficient list gives zeros. per_poly[k][j] is then
    // transposed into result[j][k].
    platform::pool::for_each_index(polys.size(), [&](std::size_t k) {
        std::vector<GoldilocksField> e(points.size(), GoldilocksField::zero());
        const auto& coeffs = polys[k].coeffs;
        for (auto it = coeffs.rbegin(); it != coeffs.rend(); ++it) {
            for (std::size_t j = 0; j < points.size(); ++j) e[j] = e[j] * points[j] + *it;
        }
        per_poly[k] = std::move(e);
    });
    return transpose(per_poly);
}

std::vector<std::vector<GoldilocksField>> transpose_poly_values(
    std::vector<field::PolynomialValues<GoldilocksField>> polys) {
    std::vector<std::vector<GoldilocksField>> columns;
    columns.reserve(polys.size());
    // The values are moved out of each polynomial, consuming the argument.
    for (auto& p : polys) columns.push_back(std::move(p.values));
    return transpose(columns);
}

}  // namespace trovek::util
