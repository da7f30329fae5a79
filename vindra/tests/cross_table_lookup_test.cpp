/*
 * Tests the cross-table lookup helpers: collecting auxiliary polynomials from per-lookup Z data,
 * and the row checks that tie a running sum Z to filtered column values under a challenge. The
 * second test builds Z by hand from the bottom row up. It then runs the checks on each row through
 * a checking consumer and records the first row that fails.
 */
#include "vindra/cross_table_lookup.hpp"

#include <gtest/gtest.h>

#include "vindra/trace_check.hpp"

namespace {

using namespace vindra::cross_table_lookup;
using F = trovek::field::GoldilocksField;

TEST(CrossTableLookup, NoDataGivesNoAuxiliaryPolys) {
    // Absent Z data yields no value at all, rather than an empty list.
    EXPECT_FALSE(get_ctl_auxiliary_polys(std::nullopt).has_value());
    CtlZData d{{PolynomialValues<F>(std::vector<F>{F(1)})}, PolynomialValues<F>(std::vector<F>{F(2)}), {F(1), F(0)},
               {}, {}};
    // With two entries the expected order is every helper polynomial first, then every Z
    // polynomial.
    const auto polys = get_ctl_auxiliary_polys(std::vector<CtlZData>{d, d});
    ASSERT_TRUE(polys.has_value());
    EXPECT_EQ(*polys, (std::vector<PolynomialValues<F>>{d.helper_polys[0], d.helper_polys[0], d.z_poly, d.z_poly}));
}

// Z accumulates filter / combination from the last row upwards; an honest Z
// satisfies every check, one wrong entry breaks the row above it.
TEST(CrossTableLookup, ChecksHoldForAnHonestRunningSumOnly) {
    const std::vector<F> a = {F(3), F(8), F(2), F(5)};
    const std::vector<F> w = {F(1), F(0), F(1), F(1)};
    const GrandProductChallenge<F> ch{F(7), F(1000)};
    const std::size_t n = a.size();
    // With a single looked-up column the expected combination is gamma plus that column's value.
    // Filter 0 on row 1 drops that row's term.
    const auto term = [&](std::size_t r) { return w[r] / (ch.gamma + a[r]); };
    std::vector<F> z(n);
    z[n - 1] = term(n - 1);
    // This counts down from n - 2 to 0, so each entry is the sum of the terms from its own row to
    // the last.
    for (std::size_t r = n - 1; r-- > 0;) z[r] = z[r + 1] + term(r);
    for (bool honest : {true, false}) {
        // Raising z[1] breaks the step from row 0, because z[0] was built on the old z[1]. Row 0
        // is therefore the first failure recorded.
        if (!honest) z[1] += F::one();
        std::optional<std::size_t> failing;
        for (std::size_t r = 0; r < n; ++r) {
            const std::vector<F> local = {a[r], w[r]}, next = {a[(r + 1) % n], w[(r + 1) % n]};
            const std::vector<CtlCheckVars<F>> vars = {
                {{}, z[r], z[(r + 1) % n], ch, {{Column::single(0)}}, {Filter::new_simple(Column::single(1))}}};
            // Transition checks are off on the last row, and the last-row selector is on there
            // only. The first-row selector is zero on every row.
            vindra::trace_check::CheckingConsumer consumer(r == n - 1 ? F::zero() : F::one(), F::zero(),
                                                           r == n - 1 ? F::one() : F::zero());
            eval_cross_table_lookup_checks<F>(local, next, vars, consumer, 3);
            if (consumer.first_failure() && !failing) failing = r;
        }
        EXPECT_EQ(failing, honest ? std::nullopt : std::optional<std::size_t>(0));
    }
}

}  // namespace
