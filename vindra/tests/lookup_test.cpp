/*
 * Tests the logUp lookup machinery: how Column and Filter expressions evaluate over a table, how
 * many helper columns a lookup needs, the helper columns themselves, and the constraints that bind
 * them to the trace. Next-row terms wrap from the last row to the first. Helper columns are
 * checked against hand formulas, against exact rational arithmetic, and row by row through a
 * checking consumer. Each check runs on an honest trace and on one whose frequency column is off
 * by one.
 */
#include "vindra/lookup.hpp"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include "platform/testing/expect_panic.hpp"
#include "vindra/tests/toy_starks.hpp"
#include "vindra/trace_check.hpp"

namespace {

using namespace vindra::lookup;
using trovek::field::PolynomialValues;
using vindra::testing::RangeCheckStark;

// Each inner list becomes one table column.
std::vector<PolynomialValues<F>> table_of(std::vector<std::vector<std::uint64_t>> cols) {
    std::vector<PolynomialValues<F>> out;
    for (auto& c : cols) {
        std::vector<F> v;
        for (auto x : c) v.push_back(F(x));
        out.emplace_back(std::move(v));
    }
    return out;
}

std::vector<F> fs(std::initializer_list<std::uint64_t> xs) {
    std::vector<F> v;
    for (auto x : xs) v.push_back(F(x));
    return v;
}

TEST(LookupColumns, EvalAllRowsAndRelevantColumns) {
    const auto t = table_of({{5, 6, 7, 8}, {1, 2, 3, 4}});
    // The Column fields are local-row terms, next-row terms and a constant. This one reads column
    // 0 of the following row, so the last row takes row 0's value 5.
    Column next_only{{}, {{0, F::one()}}, F::zero()};
    EXPECT_EQ(next_only.eval_all_rows(t), fs({6, 7, 8, 5}));

    const auto t2 = table_of({{1, 2}, {10, 20}});
    // Row 0 is 2*1 + 20 + 3 = 25. Row 1 is 2*2 + 10 (wrapped from row 0) + 3 = 17.
    Column mixed{{{0, F(2)}}, {{1, F::one()}}, F(3)};
    EXPECT_EQ(mixed.eval_all_rows(t2), fs({25, 17}));
    // The same value through the row-pair form, at the last row.
    const std::vector<F> local = fs({2, 20}), next = fs({1, 10});
    EXPECT_EQ(mixed.eval_with_next<F>(local, next), F(17));
    // eval drops the next-row term: 2*2 + 3 = 7.
    EXPECT_EQ(mixed.eval<F>(local), F(7));

    EXPECT_EQ(Filter::always().eval_all_rows(t2), fs({1, 1}));
    // A default Filter has no terms and evaluates to zero, unlike always(), which gives one.
    EXPECT_EQ(Filter{}.eval_all_rows(t2), fs({0, 0}));
    // The first part holds column products and the second plain columns. Row 0 is 1*10 + 1 = 11
    // and row 1 is 2*20 + 2 = 42. Column 0 is used twice but listed once among the relevant
    // columns.
    const Filter product{{{Column::single(0), Column::single(1)}}, {Column::single(0)}};
    EXPECT_EQ(product.eval_all_rows(t2), fs({1 * 10 + 1, 2 * 20 + 2}));
    EXPECT_EQ(product.relevant_columns(), (std::vector<std::size_t>{0, 1}));

    // The fields are the looking columns, the table column, the frequency column and the filters.
    Lookup l{{Column::single(59)}, Column::single(0), Column::single(1), {Filter::new_simple(Column::single(59))}};
    // The expected order is looking columns, then table, then frequencies. Filter column 59
    // repeats looking column 59 and appears once.
    EXPECT_EQ(l.all_column_indices(), (std::vector<std::size_t>{59, 0, 1}));
    EXPECT_EQ(mixed.relevant_columns(), (std::vector<std::size_t>{0, 1}));

    // Empty combinations and out-of-range column indices panic instead of returning a value.
    platform::testing::expect_panic([] { Column::linear_combination({}); }, "assertion failed: !v.is_empty()");
    platform::testing::expect_panic([&] { Column::single(2).eval_all_rows(t2); }, "index out of bounds: the len is 2 but the index is 2");
}

TEST(LookupColumns, HelperColumnCounts) {
    // ceil(n / 2) + 1 per lookup and challenge.
    const Lookup one{Column::singles_range(0, 1), Column::single(0), Column::single(0),
                     Filter::from_elem(Filter::always(), 1)};
    const Lookup three{Column::singles_range(0, 3), Column::single(0), Column::single(0),
                       Filter::from_elem(Filter::always(), 3)};
    const Lookup none{{}, Column::single(0), Column::single(0), {}};
    // At constraint degree 3, one column gives ceil(1/2) + 1 = 2, three columns give 2 + 1 = 3,
    // and none gives only the running-sum column.
    EXPECT_EQ(one.num_helper_columns(3), 2u);
    EXPECT_EQ(three.num_helper_columns(3), 3u);
    EXPECT_EQ(none.num_helper_columns(3), 1u);
    const std::vector<Lookup> all = {one, three, none};
    // The arguments are the lookups, the constraint degree, then the number of challenges: (2 + 3
    // + 1) * 3 = 18.
    EXPECT_EQ(num_lookup_helper_columns(all, 3, 3), 3u * 6);

    // The mining STARK's looking-column counts give 84 per challenge.
    std::vector<Lookup> mining;
    // Halving and rounding up gives 4 + 5 + 8 + 32 + 4 + 4 + 4 plus eight 1s = 69. Adding one
    // running-sum column for each of the 15 lookups makes 84, and the count scales linearly with
    // the challenges.
    for (std::size_t n : {8, 10, 16, 64, 8, 8, 8, 1, 1, 1, 1, 1, 1, 1, 1}) {
        mining.push_back({Column::singles_range(0, n), Column::single(0), Column::single(0),
                          Filter::from_elem(Filter::always(), n)});
    }
    EXPECT_EQ(num_lookup_helper_columns(mining, 3, 1), 84u);
    EXPECT_EQ(num_lookup_helper_columns(mining, 3, 3), 252u);
    EXPECT_EQ(num_lookup_helper_columns(mining, 3, 2), 168u);
}

TEST(LookupHelperColumns, ThreeLookingColumnsGiveTwoHelperColumns) {
    // Columns a, b, c, filters p, q, s, table t, frequencies m.
    const auto t = table_of({{3, 4}, {5, 9}, {7, 1}, {2, 0}, {1, 1}, {0, 3}, {1, 2}, {4, 4}});
    // Columns 0 to 2 are looked up under filters 3 to 5, against table column 6 with frequencies
    // in column 7.
    const Lookup l{{Column::single(0), Column::single(1), Column::single(2)},
                   Column::single(6),
                   Column::single(7),
                   {Filter::new_simple(Column::single(3)), Filter::new_simple(Column::single(4)),
                    Filter::new_simple(Column::single(5))}};
    const F gamma(1000);
    // At degree 3 the columns pair up: a and b share a helper, c gets its own, and a running-sum
    // column makes three.
    const auto cols = lookup_helper_columns(l, t, gamma, 3);
    ASSERT_TRUE(cols.has_value());
    ASSERT_EQ(cols->size(), 3u);
    for (std::size_t r = 0; r < 2; ++r) {
        const auto v = [&](std::size_t c) { return t[c].values[r]; };
        EXPECT_EQ((*cols)[0].values[r], v(3) / (gamma + v(0)) + v(4) / (gamma + v(1)));
        EXPECT_EQ((*cols)[1].values[r], v(5) / (gamma + v(2)));
    }
    // The running sum starts at zero. Each row adds the previous row's helper values minus
    // m/(gamma + t), and row 0 has t = 1 and m = 4.
    EXPECT_EQ((*cols)[2].values[0], F::zero());
    EXPECT_EQ((*cols)[2].values[1], (*cols)[0].values[0] + (*cols)[1].values[0] - F(4) / (gamma + F(1)));

    // Unequal numbers of looking columns and filters are refused up front.
    Lookup bad = l;
    // bad now has three looking columns but only two filters.
    bad.filters.pop_back();
    platform::testing::expect_panic([&] { (void)lookup_helper_columns(bad, t, gamma, 3); }, "assertion `left == right` failed: Each column must have a filter\n  left: 3\n right: 2");
}

TEST(LookupHelperColumns, ZeroDenominatorIsAnErrorValueEvenWhenFilteredOut) {
    // Row 1 has filter 0 and looking value -gamma.
    const F gamma(10);
    const auto t = table_of({{1, F::ORDER - 10}, {0, 0}, {0, 1}, {1, 0}});
    const Lookup looking{{Column::single(0)}, Column::single(2), Column::single(3),
                         {Filter::new_simple(Column::single(1))}};
    // The vanishing denominator comes back as an error value naming the row, not as a panic. A
    // zero filter does not skip the inversion.
    const auto r = lookup_helper_columns(looking, t, gamma, 3);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Tried to invert zero: lookup denominator vanishes on row 1");
    // The same on the table side.
    const Lookup table_side{{Column::single(2)}, Column::single(0), Column::single(3),
                            {Filter::new_simple(Column::single(1))}};
    EXPECT_FALSE(lookup_helper_columns(table_side, t, gamma, 3).has_value());
}

// The logUp sums recomputed over the rationals with the challenge read as an
// integer: every helper value and every running-sum value must be the image of
// the exact rational, and the whole sum must vanish for an honest trace.
TEST(LookupHelperColumns, MatchExactRationalArithmetic) {
    using boost::multiprecision::cpp_int;
    using boost::multiprecision::cpp_rational;
    // Maps a rational into the field. Numerator and denominator are reduced modulo the field
    // order, a negative remainder is shifted up by p, and the two are then divided in the field.
    const auto to_field = [](const cpp_rational& q) {
        const cpp_int p(F::ORDER);
        cpp_int num = boost::multiprecision::numerator(q) % p;
        if (num < 0) num += p;
        cpp_int den = boost::multiprecision::denominator(q) % p;
        return F(static_cast<std::uint64_t>(num)) / F(static_cast<std::uint64_t>(den));
    };
    // This value serves as gamma both as a field element and as an integer in the rational sums.
    const std::uint64_t x = 1'000'003;
    const RangeCheckStark stark;
    for (bool honest : {true, false}) {
        auto trace = RangeCheckStark::trace(4, 7);
        if (!honest) trace[2].values[3] += F::one();  // one multiplicity off by one
        const auto lookups = stark.lookups();
        const auto cols = lookup_helper_columns(lookups[0], trace, F(x), 3);
        ASSERT_TRUE(cols.has_value());
        const std::size_t n = trace[0].len();
        cpp_rational running = 0;
        for (std::size_t r = 0; r < n; ++r) {
            const auto val = [&](std::size_t c) { return cpp_int(trace[c].values[r].canonical()); };
            // Read from these formulas, column 0 is looked up under filter column 3, and columns 4
            // and 5 under filters of one. The table is column 1, with frequencies in column 2.
            const cpp_rational h0 = cpp_rational(val(3), val(0) + x) + cpp_rational(1, val(4) + x);
            const cpp_rational h1 = cpp_rational(1, val(5) + x);
            EXPECT_EQ((*cols)[0].values[r], to_field(h0));
            EXPECT_EQ((*cols)[1].values[r], to_field(h1));
            // At row r the running-sum column holds the sum over the rows before r. It is zero on
            // row 0 and is compared before this row's terms are added.
            EXPECT_EQ((*cols)[2].values[r], to_field(running));
            running += h0 + h1 - cpp_rational(val(2), val(1) + x);
        }
        // Only the total over all rows decides honesty, and the running column never stores that
        // total. The per-row images match in both runs.
        EXPECT_EQ(running == 0, honest);
    }
}

TEST(LookupConstraints, VanishOnEveryRowOfAnHonestTraceOnly) {
    const RangeCheckStark stark;
    const auto lookups = stark.lookups();
    // With two challenges, aux holds the three helper columns of the first challenge followed by
    // those of the second.
    const std::vector<F> challenges = {F(12345), F(678910)};
    for (bool honest : {true, false}) {
        auto trace = RangeCheckStark::trace(4, 11);
        // The helper columns below are rebuilt from this altered trace, so they stay consistent
        // with it from row to row.
        if (!honest) trace[2].values[5] += F::one();
        std::vector<PolynomialValues<F>> aux;
        for (F c : challenges) {
            auto cols = lookup_helper_columns(lookups[0], trace, c, 3);
            ASSERT_TRUE(cols.has_value());
            for (auto& col : *cols) aux.push_back(std::move(col));
        }
        const std::size_t n = trace[0].len();
        std::optional<std::size_t> failing_row;
        // The loop stops at the first failing row.
        for (std::size_t r = 0; r < n && !failing_row; ++r) {
            const std::size_t rn = (r + 1) % n;
            std::vector<F> local, next, aux_local, aux_next;
            for (const auto& c : trace) local.push_back(c.values[r]), next.push_back(c.values[rn]);
            for (const auto& c : aux) aux_local.push_back(c.values[r]), aux_next.push_back(c.values[rn]);
            const auto frame = vindra::stark::Frame<RangeCheckStark, F, F>::from_values(local, next, {});
            // The transition selector is one on every row, including the last, so the wrapped step
            // from row n - 1 back to row 0 is checked.
            vindra::trace_check::CheckingConsumer consumer(F::one(), r == 0 ? F::one() : F::zero(),
                                                           r == n - 1 ? F::one() : F::zero());
            eval_packed_lookups_generic<F>(lookups, frame, LookupCheckVars<F>{aux_local, aux_next, challenges}, 3,
                                           consumer);
            if (consumer.first_failure()) failing_row = r;
        }
        if (honest) {
            EXPECT_FALSE(failing_row.has_value());
        } else {
            // The running sum only breaks on the wrap-around of the last row.
            EXPECT_EQ(failing_row, n - 1);
        }
    }
}

}  // namespace
