/*
 * Tests check_trace on the two toy STARKs. Honest traces of several sizes must pass. A column that
 * is one row short must be reported by its shape. Each single corruption of a Fibonacci or
 * range-check trace must produce its exact message: the first failing constraint with its row, a
 * looking value missing from the table, or an unbalanced multiplicity.
 */
#include "vindra/trace_check.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "vindra/tests/toy_starks.hpp"

namespace {

using namespace vindra;
using trovek::field::PolynomialValues;
using vindra::testing::FibonacciStark;
using vindra::testing::RangeCheckStark;
using F = trovek::field::GoldilocksField;

TEST(TraceCheck, HonestTracesPass) {
    // Bits 1, 4 and 10 give traces of 2, 16 and 1024 rows. At 1024 rows the parallel check splits
    // into four 256-row tasks, so the per-task results have to be merged in row order.
    for (std::size_t bits : {1, 4, 10}) {
        const auto [trace, pis] = FibonacciStark::trace(bits, F(1), F(2));
        EXPECT_TRUE(trace_check::check_trace(FibonacciStark{}, trace, pis).has_value());
        const auto lookup_trace = RangeCheckStark::trace(bits, bits);
        EXPECT_TRUE(trace_check::check_trace(RangeCheckStark{}, lookup_trace, {}).has_value());
    }
}

TEST(TraceCheck, RefusesRaggedTraces) {
    auto [trace, pis] = FibonacciStark::trace(3, F(1), F(2));
    // Column 0 fixes n = 8, so dropping the last value of column 2 leaves it 7 rows long. The
    // shape check reports this before any constraint is evaluated.
    trace[2].values.pop_back();
    const auto st = trace_check::check_trace(FibonacciStark{}, trace, pis);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "Trace column 2 has 7 rows, expected 8");
}

TEST(TraceCheck, ReportsFirstFailingConstraintOrLookup) {
    struct Case {
        const char* name;
        bool fibonacci;
        std::function<void(std::vector<PolynomialValues<F>>&, std::vector<F>&)> corrupt;
        const char* message;
    };
    // Each message gives both a constraint index and a row. A change on row r can fail on row r -
    // 1 because that row reads it as its next row: the preprocessed change on row 6 fails on row
    // 5, and the transition change on row 9 fails on row 8.
    const Case cases[] = {
        {"product column", true, [](auto& t, auto&) { t[3].values[5] += F::one(); },
         "Trace violates constraint 7 on row 5"},
        {"preprocessed value", true, [](auto& t, auto&) { t[FibonacciStark::PREPROCESSED_COLUMN].values[6] = F(9); },
         "Trace violates constraint 6 on row 5"},
        {"public input", true, [](auto&, auto& pi) { pi[2] += F::one(); }, "Trace violates constraint 4 on row 15"},
        {"transition", true, [](auto& t, auto&) { t[0].values[9] += F::one(); },
         "Trace violates constraint 2 on row 8"},
        {"value missing from the table", false, [](auto& t, auto&) { t[4].values[2] = F(16); },
         "Lookup 0: value 16 of looking column 1 on row 2 is not in the table"},
        {"multiplicity off by one", false, [](auto& t, auto&) { t[2].values[4] += F::one(); },
         "Lookup 0 is unbalanced: table value 4 has multiplicity off by 1"},
        {"flag not boolean", false, [](auto& t, auto&) { t[3].values[1] = F(2); },
         "Trace violates constraint 2 on row 1"},
    };
    // Each case builds a fresh trace, so one corruption never leaks into the next case.
    for (const auto& c : cases) {
        platform::Status st;
        if (c.fibonacci) {
            auto [trace, pis] = FibonacciStark::trace(4, F(1), F(2));
            c.corrupt(trace, pis);
            st = trace_check::check_trace(FibonacciStark{}, trace, pis);
        } else {
            auto trace = RangeCheckStark::trace(4, 5);
            std::vector<F> pis;
            c.corrupt(trace, pis);
            st = trace_check::check_trace(RangeCheckStark{}, trace, pis);
        }
        ASSERT_FALSE(st.has_value()) << c.name;
        EXPECT_EQ(st.error().message(), c.message) << c.name;
    }
}

}  // namespace
