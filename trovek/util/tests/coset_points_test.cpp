/*
 * Tests coset points, batch evaluation and value transposition; in particular, leaf i of a
 * low-degree extension, once bit-reversed, must equal the polynomial evaluated at
 * lde_coset_point(i, bits).
 */
#include "trovek/util/coset_points.hpp"

#include <gtest/gtest.h>

#include "platform/panic.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/util/bit_reverse.hpp"

namespace trovek::util {
namespace {

using F = field::GoldilocksField;
using Coeffs = field::PolynomialCoeffs<F>;

TEST(CosetPoints, LdeCosetPoint) {
    // Index 0 is the coset shift itself for every bit count up to 32.
    for (std::size_t b = 0; b <= 32; ++b) EXPECT_EQ(lde_coset_point(0, b), F::coset_shift()) << b;
    EXPECT_EQ(lde_coset_point(12345, 0), F::coset_shift());
    // Index 1 with 3 bits is expected at the shift times -1, written as F(ORDER - 1).
    EXPECT_EQ(lde_coset_point(1, 3), F::coset_shift() * F(F::ORDER - 1));
    // Leaf i of a committed LDE holds the value at lde_coset_point(i, bits).
    const std::size_t bits = 5;
    const Coeffs p({F(3), F(1), F(4), F(1)});
    auto values = field::PolynomialValues<F>(p.padded(8).fft().values).lde_onto_coset(2).values;
    // The values are put in bit-reversed order, as committed leaves are, before comparing with
    // lde_coset_point.
    reverse_index_bits_in_place(values);
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], p.eval(lde_coset_point(i, bits))) << i;
    // 33 bits is past the accepted range and panics.
    EXPECT_THROW((void)lde_coset_point(0, 33), platform::Panic);
}

TEST(CosetPoints, EvaluatePolynomialsAtPoints) {
    const std::vector<Coeffs> polys = {Coeffs({F(1), F(2)}), Coeffs({F(5)}), Coeffs({F(0), F(0), F(1)}), Coeffs()};
    // The last point is built from a value above ORDER.
    const std::vector<F> points = {F(3), F(10), F(F::ORDER + 2)};
    // Results are indexed by point first, then by polynomial.
    const auto r = evaluate_polynomials_at_points(polys, points);
    ASSERT_EQ(r.size(), 3u);
    for (std::size_t j = 0; j < points.size(); ++j) {
        ASSERT_EQ(r[j].size(), polys.size());
        for (std::size_t k = 0; k < polys.size(); ++k) EXPECT_EQ(r[j][k], polys[k].eval(points[j]));
    }
    // No polynomials still gives one empty row per point; no points gives no rows at all.
    EXPECT_EQ(evaluate_polynomials_at_points({}, points), std::vector<std::vector<F>>(3));
    EXPECT_TRUE(evaluate_polynomials_at_points(std::vector<Coeffs>(2, Coeffs({F(1)})), {}).empty());
}

TEST(CosetPoints, TransposePolyValues) {
    std::vector<field::PolynomialValues<F>> polys = {field::PolynomialValues<F>({F(1), F(2)}),
                                                     field::PolynomialValues<F>({F(3), F(4)}),
                                                     field::PolynomialValues<F>({F(5), F(6)})};
    EXPECT_EQ(transpose_poly_values(std::move(polys)),
              (std::vector<std::vector<F>>{{F(1), F(3), F(5)}, {F(2), F(4), F(6)}}));
    // Transposing no polynomials panics rather than returning an empty list.
    EXPECT_THROW(transpose_poly_values({}), platform::Panic);
}

}  // namespace
}  // namespace trovek::util
