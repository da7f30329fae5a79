// The circuit shape that the circuit evaluator's operations leave in the
// builder: which constants exist, in which order they were first requested,
// and how many arithmetic operations were added. The values themselves are
// checked against the native evaluator over the whole AIR elsewhere.
#include "holvex/circuit/utils/symbolic_evaluator.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "trovek/plonk/circuit_config.hpp"

namespace {

using holvex::circuit::utils::symbolic_evaluator::SymbolicEvaluator;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::plonk::circuit_builder::CircuitBuilder;
using F = trovek::field::GoldilocksField;

struct Fixture {
    CircuitBuilder builder{trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_1()};
    std::vector<trovek::iop::target::Target> alphas = builder.add_virtual_targets(2);
    ExtensionTarget z_last = builder.add_virtual_extension_target();
    ExtensionTarget l_0 = builder.add_virtual_extension_target();
    ExtensionTarget l_last = builder.add_virtual_extension_target();
    // Starting accumulators that are no constant: the builder begins without
    // any constant, and no update folds away.
    vindra::constraint_consumer::RecursiveConstraintConsumer consumer{builder.add_virtual_extension_target(), alphas,
                                                                      z_last, l_0, l_last};
    SymbolicEvaluator ev{builder, consumer};

    ExtensionTarget input() { return builder.add_virtual_extension_target(); }
    bool has_constant(std::uint64_t v) const { return builder.constant_to_target.contains(v); }
    std::size_t constant_index(std::uint64_t v) const { return builder.constant_to_target.at(v).index(); }
    std::size_t operations() const { return builder.extension_arithmetic_memo.size(); }
};

TEST(SymbolicEvaluator, ConstantIsTheExtensionPairAndRepeatsAddNothing) {
    Fixture f;
    ASSERT_TRUE(f.builder.constant_to_target.empty());
    const ExtensionTarget a = f.ev.constant(F(7));
    EXPECT_LT(f.constant_index(0), f.constant_index(7));  // 0 is requested first
    EXPECT_EQ(f.builder.target_as_constant(a.limbs[0]), F(7));
    EXPECT_EQ(f.builder.target_as_constant(a.limbs[1]), F(0));
    const std::size_t targets = f.builder.virtual_target_count;
    const std::size_t constants = f.builder.constant_to_target.size();
    EXPECT_EQ(f.ev.constant(F(7)), a);
    EXPECT_EQ(f.builder.virtual_target_count, targets);
    EXPECT_EQ(f.builder.constant_to_target.size(), constants);
}

// The constant one of add and sub is requested before their arithmetic: with
// constant operands the arithmetic folds into a new constant, which must come
// after one.
TEST(SymbolicEvaluator, AddAndSubMakeTheirOneBeforeTheirArithmetic) {
    struct Case {
        const char* name;
        std::uint64_t result;
        bool is_add;
    };
    for (const Case& c : {Case{"add", 8, true}, Case{"sub", 2, false}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const ExtensionTarget a = f.ev.constant(F(5));
        const ExtensionTarget b = f.ev.constant(F(3));
        ASSERT_FALSE(f.has_constant(1));
        const ExtensionTarget r = c.is_add ? f.ev.add(a, b) : f.ev.sub(a, b);
        EXPECT_EQ(f.builder.target_as_constant(r.limbs[0]), F(c.result));
        ASSERT_TRUE(f.has_constant(1));
        EXPECT_LT(f.constant_index(1), f.constant_index(c.result));
    }
}

// One arithmetic operation each, on inputs that do not fold; mul's zero
// addend puts it in the multiplication gate, add and sub need the constant
// one, mad and msub no constant at all.
TEST(SymbolicEvaluator, EachArithmeticOperationIsOneBuilderOperation) {
    Fixture f;
    const ExtensionTarget a = f.input(), b = f.input(), c = f.input();
    f.ev.mad(a, b, c);
    f.ev.msub(a, b, c);
    EXPECT_EQ(f.operations(), 2u);
    EXPECT_FALSE(f.has_constant(1));
    f.ev.mul(a, b);
    EXPECT_EQ(f.operations(), 3u);
    EXPECT_FALSE(f.has_constant(1));
    f.ev.add(a, b);
    EXPECT_TRUE(f.has_constant(1));
    f.ev.sub(a, b);
    EXPECT_EQ(f.operations(), 5u);
    f.ev.xor_bit(f.input(), f.input());  // product, double, sum, difference
    EXPECT_EQ(f.operations(), 9u);
}

TEST(SymbolicEvaluator, PolyvalIsOneMultiplyAddPerCoefficientAfterTheFirst) {
    Fixture f;
    const ExtensionTarget x = f.input();
    const std::vector<ExtensionTarget> one_coeff = {f.input()};
    const std::size_t targets = f.builder.virtual_target_count;
    EXPECT_EQ(f.ev.polyval(one_coeff, x), one_coeff[0]);
    EXPECT_EQ(f.operations(), 0u);
    EXPECT_EQ(f.builder.num_gates(), 0u);
    EXPECT_EQ(f.builder.virtual_target_count, targets);
    EXPECT_TRUE(f.builder.constant_to_target.empty());

    const std::vector<ExtensionTarget> three = {f.input(), f.input(), f.input()};
    f.ev.polyval(three, x);
    EXPECT_EQ(f.operations(), 2u);
    // Only the builder's own zero (its arithmetic asks for it to fold).
    for (const auto& [value, target] : f.builder.constant_to_target) EXPECT_EQ(value, 0u);
}

// constraint_bool is one msub and the consumer's updates: unlike
// constraint_eq it never asks for the constant one.
TEST(SymbolicEvaluator, ConstraintBoolMakesNoLeadingConstant) {
    Fixture f;
    const ExtensionTarget x = f.input();
    const std::size_t before = f.operations();
    f.ev.constraint_bool(x);
    EXPECT_FALSE(f.has_constant(1));
    EXPECT_EQ(f.operations(), before + 1 + f.alphas.size());
    f.ev.constraint_eq(x, f.input());
    EXPECT_TRUE(f.has_constant(1));
}

}  // namespace
