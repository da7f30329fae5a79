/*
 * Checks the native constraint consumer. There is one accumulator per alpha, and each starts at
 * zero. Every constraint is folded in Horner form, acc = acc * alpha + c. The filtered forms first
 * scale the constraint by their selector. The same folding is also checked over the quadratic
 * extension.
 */
#include "vindra/constraint_consumer.hpp"

#include <gtest/gtest.h>

#include "trovek/field/quadratic_extension.hpp"

namespace {

using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
using vindra::constraint_consumer::ConstraintConsumer;
using F = GoldilocksField;

// The last slot has alpha 1, so that accumulator is the plain sum of the constraints and cannot
// see their order; the other two slots can.
const std::vector<F> kAlphas = {F(3), F(5), F(1)};

TEST(ConstraintConsumer, HornerOrderFirstConstraintGetsHighestPower) {
    // The constructor arguments after the alphas are the transition, first-row and last-row
    // selectors, as the products in the next test show; plain constraints ignore them.
    ConstraintConsumer<F> none(kAlphas, F(2), F(4), F(6));
    EXPECT_EQ(std::move(none).accumulators(), std::vector<F>(3, F::zero()));

    ConstraintConsumer<F> one(kAlphas, F(2), F(4), F(6));
    one.constraint(F(9));
    EXPECT_EQ(std::move(one).accumulators(), std::vector<F>(3, F(9)));

    ConstraintConsumer<F> two(kAlphas, F(2), F(4), F(6));
    two.constraint(F(7));
    two.constraint(F(11));
    // For alpha 3 the fold runs 0*3 + 7 = 7, then 7*3 + 11 = 32. Alpha 5 gives 46 and alpha 1
    // gives 18.
    EXPECT_EQ(std::move(two).accumulators(), (std::vector<F>{F(7 * 3 + 11), F(7 * 5 + 11), F(18)}));

    // Swapping the emission order changes every accumulator whose alpha is not 1.
    ConstraintConsumer<F> swapped(kAlphas, F(2), F(4), F(6));
    swapped.constraint(F(11));
    swapped.constraint(F(7));
    const auto acc = std::move(swapped).accumulators();
    // In reverse order, alpha 3 gives 11*3 + 7 = 40 instead of 32, and alpha 5 gives 62 instead of
    // 46.
    EXPECT_NE(acc[0], F(7 * 3 + 11));
    EXPECT_NE(acc[1], F(7 * 5 + 11));
    EXPECT_EQ(acc[2], F(18));
}

TEST(ConstraintConsumer, FilteredFormsMultiplyBySelector) {
    // A table of pointers to members lets each filtered form run through the same loop.
    struct Case {
        void (ConstraintConsumer<F>::*add)(F);
        F expected;
    };
    const Case cases[] = {{&ConstraintConsumer<F>::constraint_transition, F(10 * 2)},
                          {&ConstraintConsumer<F>::constraint_first_row, F(10 * 4)},
                          {&ConstraintConsumer<F>::constraint_last_row, F(10 * 6)}};
    for (const auto& c : cases) {
        // Each case uses a fresh consumer. With a single constraint every accumulator is 0*alpha +
        // 10*selector, so all three slots equal the same product whatever their alpha.
        ConstraintConsumer<F> consumer(kAlphas, F(2), F(4), F(6));
        (consumer.*c.add)(F(10));
        EXPECT_EQ(std::move(consumer).accumulators(), std::vector<F>(3, c.expected));
    }
    // z_last = 0 on the last row: a transition constraint contributes nothing.
    ConstraintConsumer<F> last_row(kAlphas, F::zero(), F::zero(), F::one());
    last_row.constraint_transition(F(123));
    // The first-row selector is also zero here, so this contribution vanishes too.
    last_row.constraint_first_row(F(77));
    EXPECT_EQ(std::move(last_row).accumulators(), std::vector<F>(3, F::zero()));
}

TEST(ConstraintConsumer, ExtensionInstanceMatchesHand) {
    const QuadraticExtension a(F(2), F(3));
    const std::vector<QuadraticExtension> alphas = {a};
    // All selectors are one, so only the Horner folding with alpha 2 + 3X is exercised.
    ConstraintConsumer<QuadraticExtension> consumer(alphas, QuadraticExtension::one(), QuadraticExtension::one(),
                                                    QuadraticExtension::one());
    const QuadraticExtension c1(F(1), F(1)), c2(F(4), F(0));
    consumer.constraint(c1);
    consumer.constraint(c2);
    // (1 + X)(2 + 3X) + 4 = 2 + 3X + 2X + 3*7 + 4 = 27 + 5X
    EXPECT_EQ(std::move(consumer).accumulators()[0], QuadraticExtension(F(27), F(5)));
}

}  // namespace
