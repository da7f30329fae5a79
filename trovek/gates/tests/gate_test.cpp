#include "trovek/gates/gate.hpp"

#include <gtest/gtest.h>

#include "trovek/gates/arithmetic_base.hpp"
#include "trovek/gates/arithmetic_extension.hpp"
#include "trovek/gates/multiplication_extension.hpp"

namespace trovek::gates::gate {
namespace {

using F = GoldilocksField;
using E = QuadraticExtension;

TEST(GateRefTest, EqualityAndHashFollowTheId) {
    const GateRef a = GateRef::make<arithmetic_base::ArithmeticGate>(9);
    const GateRef b = GateRef::make<arithmetic_base::ArithmeticGate>(9);
    const GateRef c = GateRef::make<arithmetic_base::ArithmeticGate>(8);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<GateRef>{}(a), std::hash<GateRef>{}(b));
    EXPECT_FALSE(a == c);
    EXPECT_EQ(fmt::format("{}", a), "ArithmeticGate { num_ops: 9 }");
    EXPECT_NE(a.as<arithmetic_base::ArithmeticGate>(), nullptr);
    EXPECT_EQ(a.as<multiplication_extension::MulExtensionGate>(), nullptr);
}

TEST(FilterTest, ValuesOfThePartsExamples) {
    const IndexRange g{0, 3};
    // Several selector polynomials: (0 - 1)(2 - 1)(2^32 - 1 - 1).
    EXPECT_EQ(compute_filter(1, g, F(1), true), -F(4294967294ull));
    for (std::uint64_t s : {0ull, 2ull, 4294967295ull}) EXPECT_EQ(compute_filter(1, g, F(s), true), F::zero());
    EXPECT_EQ(compute_filter(1, g, F(1), false), F::neg_one());
    EXPECT_EQ(compute_filter(0, IndexRange{0, 1}, F(0), false), F::one());
    EXPECT_EQ(compute_filter(0, IndexRange{0, 1}, F(7), true), F(4294967288ull));
    // The extension form agrees on embedded values.
    EXPECT_EQ(compute_filter(1, g, E(F(1)), true), E(-F(4294967294ull)));
}

}  // namespace
}  // namespace trovek::gates::gate
