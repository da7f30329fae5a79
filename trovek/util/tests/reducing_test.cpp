/*
 * Tests ReducingFactor: polynomial and term reductions against sum_i base^i * x_i, the count they
 * leave behind, shift scaling by and clearing it, and a large input split over the worker pool
 * against a serial Horner fold.
 */
#include "trovek/util/reducing.hpp"

#include <gtest/gtest.h>

#include "platform/panic.hpp"

namespace trovek::util::reducing {
namespace {

using F = field::GoldilocksField;
using E = field::QuadraticExtension;
using Coeffs = field::PolynomialCoeffs<F>;

TEST(ReducingFactor, ReducePolysBaseThenShift) {
    const E b(F(3), F(5));
    ReducingFactor r(b);
    const std::vector<Coeffs> polys = {Coeffs({F(1), F(2), F(3)}), Coeffs({F(4), F(5), F(6), F(7)})};
    const auto out = r.reduce_polys_base(polys);
    ASSERT_EQ(out.len(), 3u);  // the length of the first polynomial
    // Coefficient 7 of the longer second polynomial is ignored.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out.coeffs[i], E(polys[0].coeffs[i]) + b * E(polys[1].coeffs[i]));
    EXPECT_EQ(r.count, 2u);
    const E x(F(11), F(13));
    // Two polynomials were reduced, so shift multiplies by base^2 and resets count.
    EXPECT_EQ(r.shift(x), x * b * b);
    EXPECT_EQ(r.count, 0u);
    // With count 0 a second shift returns x unchanged.
    EXPECT_EQ(r.shift(x), x);

    EXPECT_TRUE(r.reduce_polys_base({}).coeffs.empty());
    const std::vector<Coeffs> ragged = {Coeffs({F(1), F(2)}), Coeffs({F(1)})};
    // A second polynomial shorter than the first panics.
    EXPECT_THROW((void)r.reduce_polys_base(ragged), platform::Panic);
}

TEST(ReducingFactor, ReduceTerms) {
    const E b(F(2), F(1));
    ReducingFactor r(b);
    const std::vector<E> terms = {E(F(1)), E(F(2), F(3)), E(F(4), F(5))};
    EXPECT_EQ(r.reduce(terms), terms[0] + b * terms[1] + b * b * terms[2]);
    EXPECT_EQ(r.count, 3u);
    const std::vector<F> base_terms = {F(7), F(8)};
    EXPECT_EQ(r.reduce_base(base_terms), E(F(7)) + b * E(F(8)));
    // count keeps adding across calls: 3 terms then 2 gives 5.
    EXPECT_EQ(r.count, 5u);
    EXPECT_EQ(r.reduce({}), E::zero());
    // An empty list gives zero and adds nothing to count.
    EXPECT_EQ(r.count, 5u);
}

// Large enough to be split over the worker pool.
TEST(ReducingFactor, ParallelMatchesSerial) {
    const E b(F(123), F(456));
    std::vector<Coeffs> polys;
    for (int j = 0; j < 5; ++j) {
        std::vector<F> c(10000);
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = F(i * 31 + j * 7 + 1);
        polys.emplace_back(std::move(c));
    }
    const auto out = ReducingFactor(b).reduce_polys_base(polys);
    for (std::size_t i = 0; i < 10000; i += 997) {
        E expected = E::zero();
        // The expected value is Horner from the last polynomial, j = 4 down to 0.
        for (int j = 4; j >= 0; --j) expected = expected * b + E(polys[j].coeffs[i]);
        EXPECT_EQ(out.coeffs[i], expected);
    }
}

}  // namespace
}  // namespace trovek::util::reducing
