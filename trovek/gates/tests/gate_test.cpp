/*
 * Unit tests for the gate layer. They pin each gate's id, counts and serialized bytes, plus the
 * id, watch list, bytes and debug text of several generators. They also check that GateRef
 * equality follows the id and that sorting is by degree then id. Further tests cover filter values
 * in native and circuit form, the strided views and constraint consumer, and the panics of
 * packed-only paths. Finally, worked example rows must satisfy their gates' constraints.
 */
#include "trovek/gates/gate.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gates/arithmetic_base.hpp"
#include "trovek/gates/arithmetic_extension.hpp"
#include "trovek/gates/base_sum.hpp"
#include "trovek/gates/constant.hpp"
#include "trovek/gates/exponentiation.hpp"
#include "trovek/gates/multiplication_extension.hpp"
#include "trovek/gates/noop.hpp"
#include "trovek/gates/public_input.hpp"
#include "trovek/gates/reducing.hpp"
#include "trovek/gates/reducing_extension.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::gate {
namespace {

using platform::testing::expect_panic;
using F = GoldilocksField;
using E = QuadraticExtension;

// The gates of this layer never read the circuit data they are handed
// (only lookup gates do); the type is not complete here.
const plonk::circuit_data::CommonCircuitData& no_common() {
    alignas(64) static const unsigned char storage[256] = {};
    return *reinterpret_cast<const plonk::circuit_data::CommonCircuitData*>(storage);
}

// Serialization must succeed, and its bytes are compared against the table.
std::vector<std::uint8_t> bytes_of(const GateRef& g) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(g->serialize(out, no_common()));
    return out;
}

// Eight little-endian bytes, so le(9) is 09 followed by seven zeros.
std::vector<std::uint8_t> le(std::uint64_t v) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

struct Props {
    GateRef gate;
    std::string id;
    std::size_t wires, constants, degree, constraints, ops;
    std::vector<std::uint8_t> bytes;
};

// Parameterised gates serialize their one parameter as a u64, and parameterless ones serialize
// nothing. The counts follow per-op layouts: ArithmeticGate(9) uses 4 wires per op (36) and one
// constraint per op. ArithmeticExtensionGate(4) uses 8 wires and 2 constraints per op.
// MulExtensionGate(5) uses 6 wires and 2 constraints per op. ReducingGate(31) has 2 constraints
// per coefficient (62).
TEST(GatePropertiesTest, IdsCountsAndByteForms) {
    const std::string phantom = "_phantom: PhantomData<trovek_field::goldilocks_field::GoldilocksField>";
    const std::vector<Props> table = {
        {GateRef::make<noop::NoopGate>(), "NoopGate", 0, 0, 0, 0, 0, {}},
        {GateRef::make<public_input::PublicInputGate>(), "PublicInputGate", 4, 0, 1, 4, 0, {}},
        {GateRef::make<constant::ConstantGate>(2), "ConstantGate { num_consts: 2 }", 2, 2, 1, 2, 0, le(2)},
        {GateRef::make<arithmetic_base::ArithmeticGate>(9), "ArithmeticGate { num_ops: 9 }", 36, 2, 3, 9, 9, le(9)},
        {GateRef::make<arithmetic_extension::ArithmeticExtensionGate>(4), "ArithmeticExtensionGate { num_ops: 4 }", 32,
         2, 3, 8, 4, le(4)},
        {GateRef::make<multiplication_extension::MulExtensionGate>(5), "MulExtensionGate { num_ops: 5 }", 30, 1, 3, 10,
         5, le(5)},
        {GateRef::make<base_sum::BaseSumGate>(36), "BaseSumGate { num_limbs: 36 } + Base: 2", 37, 0, 2, 37, 1,
         le(36)},
        {GateRef::make<base_sum::BaseSumGate>(0), "BaseSumGate { num_limbs: 0 } + Base: 2", 1, 0, 2, 1, 1, le(0)},
        {GateRef::make<exponentiation::ExponentiationGate>(35),
         "ExponentiationGate { num_power_bits: 35, " + phantom + " }<D=2>", 72, 0, 4, 36, 1, le(35)},
        {GateRef::make<exponentiation::ExponentiationGate>(32),
         "ExponentiationGate { num_power_bits: 32, " + phantom + " }<D=2>", 66, 0, 4, 33, 1, le(32)},
        {GateRef::make<reducing::ReducingGate>(31), "ReducingGate { num_coeffs: 31 }", 97, 0, 2, 62, 1, le(31)},
        {GateRef::make<reducing::ReducingGate>(1), "ReducingGate { num_coeffs: 1 }", 7, 0, 2, 2, 1, le(1)},
        {GateRef::make<reducing_extension::ReducingExtensionGate>(15), "ReducingExtensionGate { num_coeffs: 15 }", 64,
         0, 2, 30, 1, le(15)},
    };
    for (const auto& p : table) {
        SCOPED_TRACE(p.id);
        EXPECT_EQ(p.gate.id(), p.id);
        EXPECT_EQ(p.gate->id(), p.id);
        EXPECT_EQ(fmt::format("{}", p.gate), p.id);
        EXPECT_EQ(p.gate->num_wires(), p.wires);
        EXPECT_EQ(p.gate->num_constants(), p.constants);
        EXPECT_EQ(p.gate->degree(), p.degree);
        EXPECT_EQ(p.gate->num_constraints(), p.constraints);
        EXPECT_EQ(p.gate->num_ops(), p.ops);
        // The generic count: generators of a row with zero constants.
        EXPECT_EQ(p.gate->Gate::num_ops(), p.ops);
        EXPECT_EQ(bytes_of(p.gate), p.bytes);
    }
}

// The constant gate pairs constant column i with wire i.
TEST(GatePropertiesTest, ExtraConstantWires) {
    EXPECT_EQ(constant::ConstantGate(2).extra_constant_wires(), (std::vector<ConstantWire>{{0, 0}, {1, 1}}));
    EXPECT_TRUE(arithmetic_base::ArithmeticGate(9).extra_constant_wires().empty());
    EXPECT_TRUE(noop::NoopGate().extra_constant_wires().empty());
}

TEST(GatePropertiesTest, ConfigurationSizing) {
    // Limbs are one fewer than the argument but at most 63: 37 gives 36, 80 gives 63. The
    // exponentiation bit count is two fewer than the second argument in both cases shown.
    EXPECT_EQ(base_sum::BaseSumGate::new_from_config(37).num_limbs(), 36u);
    EXPECT_EQ(base_sum::BaseSumGate::new_from_config(34).num_limbs(), 33u);
    EXPECT_EQ(base_sum::BaseSumGate::new_from_config(80).num_limbs(), 63u);
    EXPECT_EQ(exponentiation::ExponentiationGate::new_from_config(135, 37).num_power_bits(), 35u);
    EXPECT_EQ(exponentiation::ExponentiationGate::new_from_config(135, 34).num_power_bits(), 32u);
}

TEST(GeneratorFormsTest, IdsDebugAndBytes) {
    const GateRef arith = GateRef::make<arithmetic_base::ArithmeticGate>(9);
    const std::vector<F> cs{F(2), F(3)};
    // One generator per operation. Operation 1 of row 7 watches wires 4 to 6, the first three of
    // its four-wire block.
    const auto gens = arith->generators(7, cs);
    ASSERT_EQ(gens.size(), 9u);
    EXPECT_EQ(gens[1]->id(), "ArithmeticBaseGenerator");
    using iop::target::Target;
    EXPECT_EQ(gens[1]->watch_list(), (std::vector<Target>{Target::wire(7, 4), Target::wire(7, 5), Target::wire(7, 6)}));
    // Fields serialize as four little-endian u64 values. neg_one becomes its canonical value ORDER
    // - 1, and debug prints that same value in decimal.
    const arithmetic_base::ArithmeticBaseGenerator g{7, F::neg_one(), F(3), 2};
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(g.serialize(bytes, no_common()));
    std::vector<std::uint8_t> expected;
    for (std::uint64_t v : {std::uint64_t{7}, F::ORDER - 1, std::uint64_t{3}, std::uint64_t{2}}) {
        const auto b = le(v);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(g.debug(), "ArithmeticBaseGenerator { row: 7, const_0: 18446744069414584320, const_1: 3, i: 2 }");

    // Operation 2 of a six-wire-per-op layout starts at wire 12. Its watch list covers wires 12 to
    // 15, the two extension inputs.
    const auto mul = multiplication_extension::MulExtensionGate(6).generators(3, std::vector<F>{F(7)});
    ASSERT_EQ(mul.size(), 6u);
    EXPECT_EQ(mul[2]->watch_list(), Target::wires_from_range(3, 12, 16));
    EXPECT_EQ((base_sum::BaseSplitGenerator{0, 36}.id()), "BaseSplitGenerator + Base: 2");
    EXPECT_EQ((exponentiation::ExponentiationGenerator{7, exponentiation::ExponentiationGate(35)}.debug()),
              "ExponentiationGenerator { row: 7, gate: ExponentiationGate { num_power_bits: 35, _phantom: "
              "PhantomData<trovek_field::goldilocks_field::GoldilocksField> } }");
    EXPECT_EQ((reducing::ReducingGenerator{9, reducing::ReducingGate(31)}.debug()),
              "ReducingGenerator { row: 9, gate: ReducingGate { num_coeffs: 31 } }");
    EXPECT_EQ((reducing_extension::ReducingExtensionGenerator{9, reducing_extension::ReducingExtensionGate(15)}.id()),
              "ReducingExtensionGenerator");
}

// Equal parameters give equal gates and equal hashes, while a different parameter makes the gates
// unequal. as<T> returns null for a gate of another type.
TEST(GateRefTest, EqualityAndHashFollowTheId) {
    const GateRef a = GateRef::make<arithmetic_base::ArithmeticGate>(9);
    const GateRef b = GateRef::make<arithmetic_base::ArithmeticGate>(9);
    const GateRef c = GateRef::make<arithmetic_base::ArithmeticGate>(8);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<GateRef>{}(a), std::hash<GateRef>{}(b));
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(GateRef::make<base_sum::BaseSumGate>(4) == GateRef::make<base_sum::BaseSumGate>(5));
    EXPECT_NE(a.as<arithmetic_base::ArithmeticGate>(), nullptr);
    EXPECT_EQ(a.as<multiplication_extension::MulExtensionGate>(), nullptr);
    // Lists compare position by position.
    const std::vector<GateRef> l1{a, c}, l2{b, c}, l3{c, a};
    EXPECT_EQ(l1, l2);
    EXPECT_NE(l1, l3);
}

TEST(GateOrderTest, SortByDegreeThenId) {
    std::vector<GateRef> gates{
        GateRef::make<public_input::PublicInputGate>(), GateRef::make<reducing::ReducingGate>(31),
        GateRef::make<constant::ConstantGate>(2), GateRef::make<noop::NoopGate>(),
        GateRef::make<reducing_extension::ReducingExtensionGate>(15)};
    // Degree decides first. Ties are broken by the id string: ConstantGate and PublicInputGate
    // both have degree 1 and sort by "C" before "P". The two reducing gates sort by "ReducingE"
    // before "ReducingG".
    std::sort(gates.begin(), gates.end(), [](const GateRef& x, const GateRef& y) {
        return std::pair(x->degree(), x.id()) < std::pair(y->degree(), y.id());
    });
    std::vector<std::string> ids;
    for (const auto& g : gates) ids.push_back(g.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"NoopGate", "ConstantGate { num_consts: 2 }", "PublicInputGate",
                                             "ReducingExtensionGate { num_coeffs: 15 }",
                                             "ReducingGate { num_coeffs: 31 }"}));
}

TEST(FilterTest, ValuesOfThePartsExamples) {
    const IndexRange g{0, 3};
    // Several selector polynomials: (0 - 1)(2 - 1)(2^32 - 1 - 1).
    EXPECT_EQ(compute_filter(1, g, F(1), true), -F(4294967294ull));
    // A selector value equal to another index in the group, or to the unused marker, makes a
    // factor zero.
    for (std::uint64_t s : {0ull, 2ull, 4294967295ull}) EXPECT_EQ(compute_filter(1, g, F(s), true), F::zero());
    // Without the unused factor, only (0 - 1)(2 - 1) = -1 remains.
    EXPECT_EQ(compute_filter(1, g, F(1), false), F::neg_one());
    // One gate in a one-gate group with no unused factor is an empty product, 1. With the factor
    // and s = 7 the result is 4294967295 - 7 = 4294967288.
    EXPECT_EQ(compute_filter(0, IndexRange{0, 1}, F(0), false), F::one());
    EXPECT_EQ(compute_filter(0, IndexRange{0, 1}, F(7), true), F(4294967288ull));
    EXPECT_EQ(compute_filter(1, g, E(F(1)), true), E(-F(4294967294ull)));
}

TEST(FilterTest, CircuitFilterMakesItsFactorsFirst) {
    plonk::circuit_builder::CircuitBuilder b(plonk::circuit_data::CircuitConfig::recursion_circuit_1());
    const auto s = b.add_virtual_extension_target();
    compute_filter_circuit(b, 1, IndexRange{0, 3}, s, true);
    // Three factors (one extension arithmetic row of 4 operations) before
    // the two products (one multiplication row; the first product folds).
    ASSERT_EQ(b.instances.size(), 2u);
    EXPECT_EQ(b.instances[0].gate.id(), "ArithmeticExtensionGate { num_ops: 4 }");
    EXPECT_EQ(b.instances[1].gate.id(), "MulExtensionGate { num_ops: 6 }");
    // The unused marker is registered as a circuit constant by the filter build.
    EXPECT_TRUE(b.constant_to_target.contains(0xFFFFFFFFull));
    // A single group of one gate: the filter is the one extension target.
    EXPECT_EQ(compute_filter_circuit(b, 0, IndexRange{0, 1}, s, false), b.one_extension());
}

// The noop gate has no constraints, yet it still adds the filter rows, and its combined position
// stays zero.
TEST(FilterTest, NoopStillBuildsItsFilter) {
    plonk::circuit_builder::CircuitBuilder b(plonk::circuit_data::CircuitConfig::recursion_circuit_1());
    const auto cs = b.add_virtual_extension_targets(2);
    const plonk::vars::EvaluationTargets vars{cs, {}, b.add_virtual_hash()};
    std::vector<ExtensionTarget> combined{b.zero_extension()};
    noop::NoopGate().eval_filtered_circuit(b, vars, 1, 0, IndexRange{0, 3}, 2, 0, combined);
    EXPECT_FALSE(b.instances.empty());
    EXPECT_EQ(combined[0], b.zero_extension());
}

// ConstantGate(2) yields 2 constraints but only 1 position is given, so the build panics instead
// of writing past the end.
TEST(FilterTest, CircuitFormRefusesMoreConstraintsThanPositions) {
    plonk::circuit_builder::CircuitBuilder b(plonk::circuit_data::CircuitConfig::recursion_circuit_1());
    const auto cs = b.add_virtual_extension_targets(1 + 2);
    const auto ws = b.add_virtual_extension_targets(2);
    const plonk::vars::EvaluationTargets vars{cs, ws, b.add_virtual_hash()};
    std::vector<ExtensionTarget> combined{b.zero_extension()};
    expect_panic(
        [&] { constant::ConstantGate(2).eval_filtered_circuit(b, vars, 0, 0, IndexRange{0, 1}, 1, 0, combined); },
        "ConstantGate { num_consts: 2 } produced 2 constraints, more than the 1 combined positions");
}

TEST(EvaluationViewsTest, StridedViewsAndConsumers) {
    const std::vector<F> consts{F(1), F(2), F(3), F(4), F(5), F(6)};  // 3 columns x 2 points
    const std::vector<F> wires{F(10), F(11), F(12), F(13)};
    const plonk::vars::EvaluationVarsBaseBatch batch{2, consts, wires, nullptr};
    // With 2 points per column, view 1 takes every second value starting at index 1. constant(2)
    // is therefore consts[2 * 2 + 1] = 6, and wire_ext(0) pairs wires[1] and wires[3].
    const auto v1 = batch.view(1);
    EXPECT_EQ(v1.local_constants.size(), 3u);
    EXPECT_EQ(v1.constant(2), F(6));
    EXPECT_EQ(v1.wire_ext(0), E(F(11), F(13)));
    expect_panic([&] { (void)v1.wire(2); }, "invalid memory access in PackedStridedView");
    expect_panic([&] { (void)v1.wire_ext(1); }, "Invalid access");
    expect_panic([&] { (void)batch.view(2); }, "assertion failed: index < self.len()");
    // Six constants do not divide into columns of 4 points, so building a view is refused.
    const plonk::vars::EvaluationVarsBaseBatch odd{4, consts, wires, nullptr};
    expect_panic([&] { (void)odd.view(0); }, "data.len() (6) must be a multiple of stride (got 4)");

    std::vector<F> buffer(8);
    // Stride 4 with offset 3 writes at 3, then 7. The third write would land at 11, past the
    // 8-element buffer.
    StridedConstraintConsumer c(buffer, 4, 3);
    c.one(F(1));
    c.one(F(2));
    EXPECT_EQ(buffer[3], F(1));
    EXPECT_EQ(buffer[7], F(2));
    expect_panic([&] { c.one(F(3)); }, "gate produced too many constraints");
    expect_panic([&] { StridedConstraintConsumer(buffer, 4, 4); }, "assertion failed: offset < stride");

    EXPECT_EQ(plonk::vars::reduce_with_powers({}, E(F(5))), E::zero());
    const std::vector<E> terms{E(F(1)), E(F(2)), E(F(3))};
    // The sum of terms[i] * 10^i is 1 + 20 + 300 = 321, and an empty list gives zero.
    EXPECT_EQ(plonk::vars::reduce_with_powers(terms, E(F(10))), E(F(321)));
}

TEST(PackedGatesTest, BaseOneIsRefused) {
    const std::vector<F> none;
    const plonk::vars::EvaluationVarsBaseBatch batch{1, none, none, nullptr};
    std::vector<F> buffer(2);
    StridedConstraintConsumer c(buffer, 1, 0);
    // ArithmeticGate refuses the one-point base path, and the message points to the packed form. A
    // default batch has chunk size zero and is refused as well.
    expect_panic([&] { arithmetic_base::ArithmeticGate(1).eval_unfiltered_base_one(batch.view(0), c); },
                 "use eval_unfiltered_base_packed instead");
    expect_panic([&] { (void)noop::NoopGate().eval_filtered_base_batch(plonk::vars::EvaluationVarsBaseBatch{}, 0, 0,
                                                                      IndexRange{0, 1}, 1, 0); },
                 "chunk size must be non-zero");
}

TEST(WorkedExamplesTest, NativeRowsOfTheExamples) {
    // Exponentiation: n = 3, base 5, exponent 5 (bits 1, 0, 1).
    const exponentiation::ExponentiationGate exp(3);
    // Base 5 and bits (1, 0, 1) carry the accumulator 1 → 5 → 25 → 3125 by square-and-multiply.
    // The output wire and the last intermediate are both 3125 = 5^5.
    const std::vector<E> w{E(F(5)), E(F(1)), E(F(0)), E(F(1)), E(F(3125)), E(F(5)), E(F(25)), E(F(3125))};
    for (const auto& v : exp.eval_unfiltered(plonk::vars::EvaluationVars{{}, w, nullptr})) EXPECT_TRUE(v.is_zero());
    // Reducing: alpha 2, old accumulator 1, coefficients 3, 4, 5 -> 33.
    const reducing::ReducingGate red(3);
    // The accumulator with alpha 2 runs ((1·2 + 3)·2 + 4)·2 + 5, through 5 and 14 to 33. Output
    // sits at wire 0, alpha at 2, the old accumulator at 4, the coefficients at 6–8 and the
    // intermediates at 9 and 11.
    std::vector<E> rw(13, E::zero());
    rw[0] = E(F(33));
    rw[2] = E(F(2));
    rw[4] = E(F(1));
    rw[6] = E(F(3));
    rw[7] = E(F(4));
    rw[8] = E(F(5));
    rw[9] = E(F(5));
    rw[11] = E(F(14));
    for (const auto& v : red.eval_unfiltered(plonk::vars::EvaluationVars{{}, rw, nullptr})) EXPECT_TRUE(v.is_zero());
    // Constant: constants (5, 7), wires (5, 9) -> (0, p - 2).
    const std::vector<E> cc{E(F(5)), E(F(7))}, cw{E(F(5)), E(F(9))};
    // Each constraint is the constant minus its wire: 5 - 5 = 0 and 7 - 9 = -2.
    EXPECT_EQ(constant::ConstantGate(2).eval_unfiltered(plonk::vars::EvaluationVars{cc, cw, nullptr}),
              (std::vector<E>{E::zero(), E(-F(2))}));
    // Base sum: 16 on 4 limbs leaves -16 in the sum constraint.
    const std::vector<E> bw{E(F(16)), E::zero(), E::zero(), E::zero(), E::zero()};
    // All limbs are zero, so the sum constraint is 0 - 16.
    EXPECT_EQ(base_sum::BaseSumGate(4).eval_unfiltered(plonk::vars::EvaluationVars{{}, bw, nullptr})[0], E(-F(16)));
    // Multiplication: 3 * (1 + X)^2 = (24, 6) with X^2 = 7.
    const std::vector<E> mw{E(F(1)), E(F(1)), E(F(1)), E(F(1)), E(F(24)), E(F(6))};
    const std::vector<E> mc{E(F(3))};
    for (const auto& v : multiplication_extension::MulExtensionGate(1).eval_unfiltered(
             plonk::vars::EvaluationVars{mc, mw, nullptr})) {
        EXPECT_TRUE(v.is_zero());
    }
}

}  // namespace
}  // namespace trovek::gates::gate
