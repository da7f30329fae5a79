/*
 * Tests single prover steps on small hand-made inputs with hand-traced expected values. It covers
 * transposing trace rows into column polynomials, blanking columns that lookups do not need, and
 * ordering lookup helper columns. It also covers splitting quotient polynomials into fixed-size
 * chunks and expanding dummy challenges into powers. It checks the panics raised by bad lengths as
 * well.
 */
#include "vindra/prover_steps.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "vindra/tests/test_util.hpp"
#include "vindra/tests/toy_starks.hpp"

namespace {

using namespace vindra::prover;
using vindra::lookup::Column;
using vindra::lookup::Filter;
using vindra::lookup::Lookup;
using F = GoldilocksField;

TEST(ProverSteps, TraceRowsToColumns) {
    const std::vector<std::array<F, 3>> rows = {{F(1), F(2), F(3)}, {F(4), F(5), F(6)}};
    // Transposes rows into columns: column 1 collects the second entry of each row.
    const auto cols = trace_rows_to_poly_values<3>(rows);
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[1].values, (std::vector<F>{F(2), F(5)}));
    const std::vector<std::array<F, 3>> one_row = {{F(7), F(8), F(9)}};
    for (const auto& c : trace_rows_to_poly_values<3>(one_row)) EXPECT_EQ(c.len(), 1u);
}

TEST(ProverSteps, SparseTraceKeepsColumnZeroAndLookedUpColumns) {
    const auto [trace, pis] = vindra::testing::FibonacciStark::trace(3, F(1), F(1));
    // The result has the requested number of columns. Column 0 is kept, and every other column not
    // named by a lookup shrinks to a single zero.
    const auto empty = create_sparse_trace_for_lookups({}, trace, 4);
    ASSERT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty[0], trace[0]);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(empty[i].values, std::vector<F>{F::zero()});

    // Column 2 is looked up and column 3 serves as both table and frequency column. The always
    // filter names no column, so column 1 is dropped.
    const std::vector<Lookup> lookups = {{{Column::single(2)}, Column::single(3), Column::single(3),
                                          {Filter::always()}}};
    const auto sparse = create_sparse_trace_for_lookups(lookups, trace, 4);
    EXPECT_EQ(sparse[0], trace[0]);
    EXPECT_EQ(sparse[1].len(), 1u);
    EXPECT_EQ(sparse[2], trace[2]);
    EXPECT_EQ(sparse[3], trace[3]);
}

TEST(ProverSteps, HelperColumnsComeInPairOrder) {
    const vindra::testing::RangeCheckStark stark;
    auto lookups = stark.lookups();
    // The copy loses one looking column and one filter, so the two lookups need different numbers
    // of helper columns.
    lookups.push_back(lookups[0]);
    lookups[1].columns.pop_back();
    lookups[1].filters.pop_back();
    const auto trace = vindra::testing::RangeCheckStark::trace(4, 3);
    const std::vector<F> challenges = {F(11), F(22), F(33)};
    // The expected order below has the lookup in the outer loop and the challenge in the inner
    // one.
    const auto all = compute_lookup_helper_columns(lookups, challenges, trace, 3);
    ASSERT_TRUE(all.has_value());
    std::vector<PolynomialValues<F>> expected;
    for (const auto& l : lookups) {
        for (F c : challenges) {
            auto cols = vindra::lookup::lookup_helper_columns(l, trace, c, 3);
            for (auto& col : *cols) expected.push_back(col);
        }
    }
    EXPECT_EQ(*all, expected);
    EXPECT_EQ(all->size(), vindra::lookup::num_lookup_helper_columns(lookups, 3, 3));
}

TEST(ProverSteps, QuotientSplitOrderAndCheck) {
    const std::size_t n = 4;
    std::vector<PolynomialCoeffs<F>> polys;
    for (std::uint64_t c = 0; c < 3; ++c) {
        std::vector<F> coeffs;
        for (std::uint64_t i = 0; i < 2 * n; ++i) coeffs.push_back(F(100 * c + i));
        polys.emplace_back(std::move(coeffs));
    }
    // Each of the three 8-coefficient polynomials splits into two chunks of n = 4, kept in
    // polynomial order. Chunk k comes from polynomial k / 2, part k % 2, so chunk 3 starts at 100
    // + 4 = 104.
    const auto chunks = split_quotient_polys(polys, n, 2);
    ASSERT_EQ(chunks.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        ASSERT_EQ(chunks[k].len(), n);
        EXPECT_EQ(chunks[k].coeffs[0], F(100 * (k / 2) + n * (k % 2)));
    }
    auto too_long = polys;
    // A ninth, non-zero coefficient lies beyond n * 2 = 8 and makes the split panic.
    too_long[1].coeffs.push_back(F(1));
    platform::testing::expect_panic(
        [&] { split_quotient_polys(too_long, n, 2); },
        "Quotient has failed, the vanishing polynomial is not divisible by Z_H: coefficient 8 beyond the requested "
        "length 8 is non-zero");
    // A zero chunk size panics.
    platform::testing::expect_panic([] { split_quotient_polys({PolynomialCoeffs<F>()}, 0, 2); }, "chunk size must be non-zero");
}

TEST(ProverSteps, DummyExpansion) {
    // The mining STARK: 2 * 1336 + 2 * 252 values need 133 challenges, 3325 values.
    EXPECT_EQ(num_dummy_challenges(2 * 1336 + 2 * 252), 133u);
    EXPECT_EQ(133u * DUMMY_POWERS - 2 * 1336 - 252, 401u);

    const std::vector<QuadraticExtension> ones = {QuadraticExtension::one()};
    // One stays one under any power, so all 25 entries are one.
    EXPECT_EQ(expand_dummy_challenges(ones, 4, 25), std::vector<QuadraticExtension>(25, QuadraticExtension::one()));

    const std::vector<QuadraticExtension> cs = {vindra::testing::random_ext(), vindra::testing::random_ext()};
    // Two challenges give 50 values, so each challenge fills DUMMY_POWERS = 25 consecutive
    // entries, starting with itself. v[1] = c^4 shows that each entry is the previous one raised
    // to DUMMY_EXPONENT.
    const auto v = expand_dummy_challenges(cs, DUMMY_EXPONENT, DUMMY_POWERS);
    ASSERT_EQ(v.size(), 50u);
    EXPECT_EQ(v[25], cs[1]);
    EXPECT_EQ(v[1], cs[0] * cs[0] * cs[0] * cs[0]);
    // c^(4^24) = c^(2^48)
    EXPECT_EQ(v[24], cs[0].exp_power_of_2(48));
}

}  // namespace
