/*
 * Exercises the circuit builder's gadgets: arithmetic folding, memoized operations packed into row
 * slots, and the thresholds where split_le, le_sum, exponentiation and reducing factors switch
 * from arithmetic operations to dedicated rows. It also checks the panics raised for invalid
 * input. Structural checks count rows by gate id and look up copy constraints. Value checks move
 * the builder into check_circuit, read wire or virtual values from the result, and compare them
 * with native field, extension and reducing computations. The fixture uses a 37-routed-wire
 * configuration and a fixed seed, so row positions, column positions and random values are
 * deterministic.
 */
#include <random>

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gadgets/arithmetic_extension_generator.hpp"
#include "trovek/gadgets/reducing_factor_target.hpp"
#include "trovek/gates/arithmetic_base.hpp"
#include "trovek/gates/arithmetic_extension.hpp"
#include "trovek/gates/base_sum.hpp"
#include "trovek/gates/exponentiation.hpp"
#include "trovek/gates/multiplication_extension.hpp"
#include "trovek/gates/reducing.hpp"
#include "trovek/gates/reducing_extension.hpp"
#include "trovek/plonk/circuit_check.hpp"
#include "trovek/util/reducing.hpp"

namespace trovek::plonk::circuit_builder {
namespace {

using circuit_data::CircuitConfig;
using platform::testing::expect_panic;
using F = GoldilocksField;
using E = QuadraticExtension;

// Counts instances whose gate id starts with the prefix. A short prefix such as "BaseSumGate"
// matches any limb count, while a full id matches one shape only.
std::size_t rows_of(const CircuitBuilder& b, std::string_view id_prefix) {
    std::size_t n = 0;
    for (const auto& inst : b.instances) n += inst.gate.id().starts_with(id_prefix);
    return n;
}

// Matches the ordered pair exactly, so a constraint recorded as (y, x) is not found. Callers must
// pass the pair in the order the builder records it.
bool connected(const CircuitBuilder& b, Target x, Target y) {
    for (const auto& cc : b.copy_constraints) {
        if (cc.pair == std::make_pair(x, y)) return true;
    }
    return false;
}

// Runs the circuit check and reads target values from its result.
struct Evaluated {
    plonk::circuit_check::CheckedCircuit c;
    // Wire targets are read from wire_values indexed by column then row; virtual targets are read
    // from virtual_values by index.
    F operator()(const Target& t) const {
        return t.is_wire() ? c.witness.wire_values[t.as_wire().column][t.as_wire().row] : c.virtual_values[t.index()];
    }
    // Rebuilds a quadratic extension value from the two base limbs of the target.
    E ext(const ExtensionTarget& t) const { return E((*this)(t.limbs[0]), (*this)(t.limbs[1])); }
};

// A failed check records a non-fatal test failure and returns a default-constructed result, so the
// test keeps running instead of aborting.
Evaluated evaluate(CircuitBuilder&& b, iop::witness::PartialWitness pw) {
    auto r = plonk::circuit_check::check_circuit(std::move(b), std::move(pw));
    if (!r) ADD_FAILURE() << r.error().message();
    return Evaluated{r ? std::move(*r) : plonk::circuit_check::CheckedCircuit{}};
}

class GadgetTest : public ::testing::Test {
protected:
    // A = 9 follows from 37 / 4 operations of four wires each, and L = 36 is 37 - 1 base-sum
    // limbs.
    CircuitBuilder b{CircuitConfig::recursion_circuit_1()};  // 37 routed wires: A = 9, L = 36, P = 35
    std::mt19937_64 rng{7};
    // Reduces the 64-bit generator output by remainder into the field's range.
    F rand() { return F(rng() % F::ORDER); }
};

TEST_F(GadgetTest, ArithmeticFoldingCases) {
    const Target a = b.add_virtual_target(), x = b.add_virtual_target(), y = b.add_virtual_target();
    // A zero first coefficient drops the product, so the call returns the addend y itself.
    EXPECT_EQ(b.arithmetic(F(0), F(1), a, x, y), y);
    const Target one = b.one();
    // Here the result is 1 * one * x + 0 * y, which folds to the target x.
    EXPECT_EQ(b.arithmetic(F(1), F(0), one, x, y), x);
    const Target c4 = b.constant(F(4)), c5 = b.constant(F(5)), c6 = b.constant(F(6));
    // All-constant inputs fold to 2 * 4 * 5 + 3 * 6 = 58, returned as a constant target.
    EXPECT_EQ(b.arithmetic(F(2), F(3), c4, c5, c6), b.constant(F(58)));
    // No folded case added a row or a copy constraint.
    EXPECT_TRUE(b.instances.empty());
    EXPECT_TRUE(b.copy_constraints.empty());
}

TEST_F(GadgetTest, MemoAndSlotSearch) {
    const auto v = b.add_virtual_targets(4);
    const Target r1 = b.arithmetic(F(1), F(1), v[0], v[1], v[2]);
    // An identical call hits the memo and returns the same output without a new slot.
    EXPECT_EQ(b.arithmetic(F(1), F(1), v[0], v[1], v[2]), r1);
    EXPECT_EQ(b.base_arithmetic_memo.size(), 1u);
    const Target r2 = b.arithmetic(F(1), F(1), v[1], v[0], v[2]);  // swapped: a new operation
    EXPECT_NE(r2, r1);
    const Target r3 = b.arithmetic(F(1), F(0), v[0], v[1], v[3]);
    const Target r4 = b.arithmetic(F(1), F(1), v[2], v[3], v[0]);
    // Each operation takes four columns with its output in the fourth, so slots 0, 1 and 2 of row
    // 0 put outputs at columns 3, 7 and 11.
    EXPECT_EQ(r1, Target::wire(0, 3));
    EXPECT_EQ(r2, Target::wire(0, 7));
    // The coefficient pair (1, 0) differs from (1, 1), so the operation goes to row 1, whose
    // constants record that pair.
    EXPECT_EQ(r3, Target::wire(1, 3));  // other coefficients: operation 0 of a new row
    EXPECT_EQ(r4, Target::wire(0, 11));
    EXPECT_EQ(b.instances[1].constants, (std::vector<F>{F(1), F(0)}));
    // The first operation's inputs are copied in: the first multiplicand to column 0 and the
    // addend to column 2.
    EXPECT_TRUE(connected(b, v[0], Target::wire(0, 0)));
    EXPECT_TRUE(connected(b, v[2], Target::wire(0, 2)));
}

TEST_F(GadgetTest, TenthOperationOpensANewRow) {
    const auto v = b.add_virtual_targets(11);
    for (std::size_t i = 0; i < 10; ++i) {
        const Target r = b.arithmetic(F(1), F(1), v[i], v[i + 1], v[i]);
        // Operation i lands on row i / 9 at column 4 * (i % 9) + 3, so i = 9 opens row 1 at column
        // 3.
        EXPECT_EQ(r, Target::wire(i / 9, 4 * (i % 9) + 3)) << i;
    }
    EXPECT_EQ(rows_of(b, "ArithmeticGate"), 2u);
    EXPECT_EQ(b.instances[0].gate.id(), "ArithmeticGate { num_ops: 9 }");
}

TEST_F(GadgetTest, ExtensionOperationChoosesItsGate) {
    const auto v = b.add_virtual_extension_targets(3);
    const auto z = b.zero_extension();
    // A zero addend selects the multiplication gate, whose constants hold only the first
    // coefficient, 2.
    b.arithmetic_extension(F(2), F(5), v[0], v[1], z);
    EXPECT_EQ(b.instances.back().gate.id(), "MulExtensionGate { num_ops: 6 }");
    EXPECT_EQ(b.instances.back().constants, std::vector<F>{F(2)});
    b.arithmetic_extension(F(2), F(5), v[0], v[1], v[2]);
    EXPECT_EQ(b.instances.back().gate.id(), "ArithmeticExtensionGate { num_ops: 4 }");
    // One summand is returned unchanged. An empty sum gives the zero extension and an empty
    // product gives the one extension.
    EXPECT_EQ(b.add_many_extension(std::span(&v[0], 1)), v[0]);
    EXPECT_EQ(b.add_many_extension({}), z);
    EXPECT_EQ(b.mul_many_extension({}), b.one_extension());
}

TEST(GadgetConfigTest, ExtensionOnlyArithmetic) {
    CircuitConfig cfg = CircuitConfig::recursion_circuit_1();
    cfg.use_base_arithmetic_gate = false;
    CircuitBuilder b(cfg);
    const auto v = b.add_virtual_targets(3);
    // With base arithmetic disabled, the base operation goes through an extension row and leaves
    // the base memo empty. The result sits at column 6 of row 0.
    const Target r = b.arithmetic(F(1), F(1), v[0], v[1], v[2]);
    EXPECT_TRUE(b.base_arithmetic_memo.empty());
    EXPECT_EQ(b.instances.at(0).gate.id(), "ArithmeticExtensionGate { num_ops: 4 }");
    EXPECT_EQ(r, Target::wire(0, 6));
}

TEST_F(GadgetTest, ArithmeticValuesThroughWitnessGeneration) {
    const auto v = b.add_virtual_targets(3);
    const auto ev = b.add_virtual_extension_targets(3);
    const Target base = b.mul_add(v[0], v[1], v[2]);
    const Target q = b.div(v[0], v[1]);
    const auto ext = b.mul_add_extension(ev[0], ev[1], ev[2]);
    const auto ext_q = b.div_add_extension(ev[0], ev[1], ev[2]);
    // Both algebra operands are built from pairs of the three extension targets: a = (ev0, ev1)
    // and c = (ev2, ev0).
    const iop::ext_target::ExtensionAlgebraTarget a{{ev[0], ev[1]}}, c{{ev[2], ev[0]}};
    const auto alg = b.mul_add_ext_algebra(a, a, c);
    iop::witness::PartialWitness pw;
    std::vector<F> x(3);
    std::vector<E> y(3);
    for (std::size_t i = 0; i < 3; ++i) {
        x[i] = rand();
        y[i] = E(rand(), rand());
        ASSERT_TRUE(pw.set_target(v[i], x[i]));
        ASSERT_TRUE(pw.set_extension_target(ev[i], y[i]));
    }
    const auto r = evaluate(std::move(b), std::move(pw));
    EXPECT_EQ(r(base), x[0] * x[1] + x[2]);
    // The quotient is checked by multiplying back rather than by dividing natively.
    EXPECT_EQ(r(q) * x[1], x[0]);
    EXPECT_EQ(r.ext(ext), y[0] * y[1] + y[2]);
    EXPECT_EQ(r.ext(ext_q), y[0] / y[1] + y[2]);
    const field::ExtensionAlgebra an(y[0], y[1]);
    const auto expected = an * an + field::ExtensionAlgebra(y[2], y[0]);
    EXPECT_EQ(r.ext(alg.components[0]), expected.e0);
    EXPECT_EQ(r.ext(alg.components[1]), expected.e1);
}

TEST_F(GadgetTest, DivisionByZeroReachesTheCaller) {
    const Target x = b.add_virtual_target();
    // inverse(zero) is not rejected when the circuit is built; the panic only comes from witness
    // generation inside check_circuit.
    b.inverse(x);
    iop::witness::PartialWitness pw;
    ASSERT_TRUE(pw.set_target(x, F::zero()));
    expect_panic([&] { (void)plonk::circuit_check::check_circuit(std::move(b), std::move(pw)); },
                 "Tried to invert zero");
}

TEST_F(GadgetTest, SplitLeAcrossTwoRows) {
    const Target x = b.add_virtual_target();
    // ceil(37 / 36) = 2 rows, and bit 36 is limb 0 of row 1, which is column 1.
    const auto bits = b.split_le(x, 37);
    ASSERT_EQ(bits.size(), 37u);
    EXPECT_EQ(rows_of(b, "BaseSumGate { num_limbs: 36 }"), 2u);
    EXPECT_EQ(bits[36].target, Target::wire(1, 1));
    const Target zero = b.zero();
    // Columns 2 to 36 of row 1 are the 35 surplus limbs, each pinned to zero.
    for (std::size_t l = 2; l <= 36; ++l) EXPECT_TRUE(connected(b, Target::wire(1, l), zero)) << l;
    // Two rows need exactly one folding operation, 2^36 * sum1 + sum0.
    EXPECT_EQ(b.base_arithmetic_memo.size(), 1u);
    EXPECT_TRUE(b.is_constant(b.constant(F(std::uint64_t{1} << 36))));

    // Setting bit 36 fills row 1; the low pattern lies below bit 36 and fills row 0.
    const std::uint64_t value = (std::uint64_t{1} << 36) | 0x5A5A5A5A5ull;
    // A row of 36 limbs takes at most 36 bits back.
    const Target back = b.le_sum(std::span(bits).first(36));
    iop::witness::PartialWitness pw;
    ASSERT_TRUE(pw.set_target(x, F(value)));
    const auto r = evaluate(std::move(b), std::move(pw));
    // Each bit must equal bit i of the value, so both rows' generator chunks are checked.
    for (std::size_t i = 0; i < 37; ++i) EXPECT_EQ(r(bits[i].target), F((value >> i) & 1)) << i;
    // Thirty-six bits exceed the capacity of 9, so this le_sum takes a base-sum row and returns
    // the low 36 bits.
    EXPECT_EQ(r(back), F(value & ((std::uint64_t{1} << 36) - 1)));
}

TEST_F(GadgetTest, SplitLeEdgeCounts) {
    const Target x = b.add_virtual_target();
    const std::size_t vt = b.virtual_target_count;
    // Zero bits return before any row, virtual target or generator is added.
    EXPECT_TRUE(b.split_le(x, 0).empty());
    EXPECT_EQ(b.virtual_target_count, vt);
    EXPECT_TRUE(b.generators.empty());
    b.split_le(x, 20);
    EXPECT_EQ(b.instances.size(), 1u);
    // One row needs no folding operation, yet the radix constant 2^36 is still registered.
    EXPECT_TRUE(b.base_arithmetic_memo.empty());
    EXPECT_TRUE(b.constant_to_target.contains(std::uint64_t{1} << 36));
}

TEST_F(GadgetTest, LeSumThresholds) {
    const auto v = b.add_virtual_targets(11);
    std::vector<BoolTarget> bits;
    for (const auto& t : v) bits.push_back(BoolTarget::new_unsafe(t));
    // A single bit is returned as is, but two() was already created before the loop.
    EXPECT_EQ(b.le_sum(std::span(bits).first(1)), v[0]);
    EXPECT_TRUE(b.constant_to_target.contains(2));
    b.le_sum(std::span(bits).first(10));
    // Ten bits use exactly the capacity of nine operations, with no base-sum row.
    EXPECT_EQ(b.base_arithmetic_memo.size(), 9u);
    EXPECT_EQ(rows_of(b, "BaseSumGate"), 0u);
    const Target s = b.le_sum(bits);
    EXPECT_EQ(rows_of(b, "BaseSumGate"), 1u);
    const std::size_t row = s.as_wire().row;
    // With eleven bits the row takes them in columns 1 to 11, so bit 10 sits in column 11 and
    // limbs 11 to 35 (columns 12 to 36) are pinned to zero.
    EXPECT_TRUE(connected(b, v[10], Target::wire(row, 11)));
    EXPECT_TRUE(connected(b, Target::wire(row, 12), b.zero()));
    EXPECT_TRUE(connected(b, Target::wire(row, 36), b.zero()));

    std::vector<BoolTarget> too_many(37, bits[0]);  // a 36-limb row
    // Thirty-seven bits would need column 37, which lies past the 37 routed wires, so routing
    // panics.
    expect_panic([&] { b.le_sum(too_many); }, "Tried to route a wire that isn't routable");
    std::vector<BoolTarget> many(64, bits[0]);
    // The 63-bit limit is enforced before any row is built.
    expect_panic([&] { b.le_sum(many); }, "64 bits may overflow the field");
}

TEST_F(GadgetTest, ExponentiationThresholdsAndValues) {
    const Target x = b.add_virtual_target();
    const Target p9 = b.exp_power_of_2(x, 9);
    // Nine squarings fit the arithmetic capacity; ten switch to an exponentiation row.
    EXPECT_EQ(b.base_arithmetic_memo.size(), 9u);
    const Target p10 = b.exp_power_of_2(x, 10);
    ASSERT_EQ(rows_of(b, "ExponentiationGate"), 1u);
    const std::size_t row = p10.as_wire().row;
    // The power 2^10 sets bit 10 (column 11) to one, and unused power bits such as column 35 are
    // pinned to zero.
    EXPECT_TRUE(connected(b, b.one(), Target::wire(row, 11)));  // bit 10
    EXPECT_TRUE(connected(b, b.zero(), Target::wire(row, 35)));  // padding

    const Target e = b.add_virtual_target();
    const auto ebits = b.split_le(e, 12);
    const Target c9 = b.exp_from_bits_const_base(F(3), std::span(ebits).first(9));
    const std::size_t exp_rows = rows_of(b, "ExponentiationGate");
    const Target c12 = b.exp_from_bits_const_base(F(3), ebits);
    // Twelve bits add exactly one exponentiation row, whose base input at column 0 is the constant
    // 3.
    EXPECT_EQ(rows_of(b, "ExponentiationGate"), exp_rows + 1);
    EXPECT_TRUE(connected(b, b.constant(F(3)), Target::wire(c12.as_wire().row, 0)));
    const Target general = b.exp(x, e, 12);

    iop::witness::PartialWitness pw;
    const F xv = rand();
    // The value 0xABC fits in the 12 split bits, so the general exp sees the whole exponent.
    const std::uint64_t ev = 0xABC;
    ASSERT_TRUE(pw.set_target(x, xv));
    ASSERT_TRUE(pw.set_target(e, F(ev)));
    const auto r = evaluate(std::move(b), std::move(pw));
    EXPECT_EQ(r(p9), xv.exp_power_of_2(9));
    EXPECT_EQ(r(p10), xv.exp_power_of_2(10));
    // The nine-bit power uses only the low nine bits of the exponent.
    EXPECT_EQ(r(c9), F(3).exp_u64(ev & 0x1FF));
    EXPECT_EQ(r(c12), F(3).exp_u64(ev));
    EXPECT_EQ(r(general), xv.exp_u64(ev));
}

TEST_F(GadgetTest, ExpFromBitsRefusesMoreBitsThanTheRowHas) {
    const Target x = b.add_virtual_target();
    std::vector<BoolTarget> bits(36, b.false_target());
    // An exponentiation row has 35 power bits, so 36 bits panic.
    expect_panic([&] { b.exp_from_bits(x, bits); },
                 "exp_from_bits: 36 exponent bits, but an exponentiation row has only 35 power bits");
}

TEST_F(GadgetTest, ExtensionPowers) {
    const auto base = b.add_virtual_extension_target();
    const std::size_t before = b.extension_arithmetic_memo.size();
    const auto p7 = b.exp_u64_extension(base, 7);
    EXPECT_EQ(b.extension_arithmetic_memo.size() - before, 4u);  // two squarings, two products
    // An exponent of zero, or an empty bit list, yields the one extension without new operations.
    const auto p0 = b.exp_u64_extension(base, 0);
    EXPECT_EQ(p0, b.one_extension());
    EXPECT_EQ(b.exp_extension_from_bits(base, {}), b.one_extension());
    const auto p3 = b.exp_u64_extension(base, 3);
    const auto pbig = b.exp_u64_extension(base, 0xF00D);
    const auto bits_t = b.add_virtual_targets(5);
    std::vector<BoolTarget> bits;
    for (const auto& t : bits_t) bits.push_back(BoolTarget::new_unsafe(t));
    const auto pbits = b.exp_extension_from_bits(base, bits);

    iop::witness::PartialWitness pw;
    const E bv(rand(), rand());
    ASSERT_TRUE(pw.set_extension_target(base, bv));
    // 0b10110 is 22; bits are set lowest first, giving 0, 1, 1, 0, 1.
    const std::uint64_t e = 0b10110;
    for (std::size_t i = 0; i < 5; ++i) ASSERT_TRUE(pw.set_target(bits_t[i], F((e >> i) & 1)));
    const auto r = evaluate(std::move(b), std::move(pw));
    // This reference multiplies n times, which is slow but independent of the gadgets.
    auto pow = [](E x, std::uint64_t n) {
        E acc = E::one();
        for (std::uint64_t i = 0; i < n; ++i) acc = acc * x;
        return acc;
    };
    EXPECT_EQ(r.ext(p7), pow(bv, 7));
    EXPECT_EQ(r.ext(p3), pow(bv, 3));
    EXPECT_EQ(r.ext(pbig), pow(bv, 0xF00D));
    EXPECT_EQ(r.ext(pbits), pow(bv, e));
}

// The reducing factor in both forms (arithmetic for up to 5 terms with 37
// routed wires, reducing rows beyond) against the native factor.
TEST_F(GadgetTest, ReducingFactorMatchesNative) {
    const auto alpha = b.add_virtual_extension_target();
    const auto ext_terms = b.add_virtual_extension_targets(20);
    const auto base_terms = b.add_virtual_targets(40);
    gadgets::reducing::ReducingFactorTarget rf(alpha);
    // Five extension terms stay within the arithmetic form, so no reducing row appears.
    const auto short_ext = rf.reduce(std::span(ext_terms).first(5), b);
    EXPECT_EQ(rows_of(b, "Reducing"), 0u);
    const auto long_ext = rf.reduce(ext_terms, b);
    // Twenty terms over 15-coefficient rows need ceil(20 / 15) = 2 rows.
    EXPECT_EQ(rows_of(b, "ReducingExtensionGate { num_coeffs: 15 }"), 2u);
    const auto short_base = rf.reduce_base(std::span(base_terms).first(4), b);
    const auto long_base = rf.reduce_base(base_terms, b);
    // Forty base terms over 31-coefficient rows need ceil(40 / 31) = 2 rows.
    EXPECT_EQ(rows_of(b, "ReducingGate { num_coeffs: 31 }"), 2u);
    // count accumulates every term reduced so far: 5 + 20 + 4 + 40 = 69.
    EXPECT_EQ(rf.count, 5u + 20u + 4u + 40u);
    const auto shifted = rf.shift(ext_terms[0], b);
    // shift consumes the accumulated count and resets it to zero.
    EXPECT_EQ(rf.count, 0u);

    iop::witness::PartialWitness pw;
    const E av(rand(), rand());
    ASSERT_TRUE(pw.set_extension_target(alpha, av));
    std::vector<E> ev;
    std::vector<F> bv;
    for (const auto& t : ext_terms) {
        ev.emplace_back(rand(), rand());
        ASSERT_TRUE(pw.set_extension_target(t, ev.back()));
    }
    for (const auto& t : base_terms) {
        bv.push_back(rand());
        ASSERT_TRUE(pw.set_target(t, bv.back()));
    }
    const auto r = evaluate(std::move(b), std::move(pw));
    util::reducing::ReducingFactor native(av);
    EXPECT_EQ(r.ext(short_ext), native.reduce(std::span(ev).first(5)));
    EXPECT_EQ(r.ext(long_ext), native.reduce(ev));
    EXPECT_EQ(r.ext(short_base), native.reduce_base(std::span(bv).first(4)));
    EXPECT_EQ(r.ext(long_base), native.reduce_base(bv));
    EXPECT_EQ(r.ext(shifted), native.shift(ev[0]));
}

TEST(SlotSearchTest, GateWithoutOperationsIsRefused) {
    CircuitConfig cfg = CircuitConfig::recursion_circuit_1();
    // Three routed wires give 3 / 4 = 0 operation slots per row.
    cfg.num_routed_wires = 3;  // num_routed_wires / 4 = 0 operations per row
    CircuitBuilder b(cfg);
    const auto v = b.add_virtual_targets(3);
    expect_panic([&] { b.arithmetic(F(1), F(1), v[0], v[1], v[2]); },
                 "ArithmeticGate { num_ops: 0 } has no operation slots (the configuration has too few routed wires)");
}

// A generator failure inside the parallel replay reaches the caller.
TEST(GeneratorFailureTest, PanicOnAWorkerThreadReachesTheCaller) {
    std::vector<iop::generator::WitnessGeneratorRef> gens;
    const std::size_t n = 16;
    for (std::size_t i = 0; i < n; ++i) {
        // Generator i owns six consecutive virtual targets: numerator limbs, denominator limbs,
        // then quotient limbs.
        const ExtensionTarget num{{Target::virtual_target(6 * i), Target::virtual_target(6 * i + 1)}};
        const ExtensionTarget den{{Target::virtual_target(6 * i + 2), Target::virtual_target(6 * i + 3)}};
        const ExtensionTarget quo{{Target::virtual_target(6 * i + 4), Target::virtual_target(6 * i + 5)}};
        gens.push_back(iop::generator::adapt(gadgets::arithmetic_extension::QuotientGeneratorExtension{num, den, quo}));
    }
    std::vector<std::size_t> rep(6 * n);
    // Each target is its own representative, so no targets are merged.
    for (std::size_t i = 0; i < rep.size(); ++i) rep[i] = i;
    iop::witness::PartialWitness pw;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            // Numerator and denominator limbs get k + 1, except generator 9, whose denominator is
            // all zero.
            ASSERT_TRUE(pw.set_target(Target::virtual_target(6 * i + k), F(i == 9 && k >= 2 ? 0 : k + 1)));
        }
    }
    iop::generator::Schedule schedule(1);
    // All sixteen generators are placed in a single schedule step.
    for (std::uint32_t i = 0; i < n; ++i) schedule[0].push_back(i);
    const iop::generator::GenerationData data{gens, nullptr, rep, 0, 0};
    // The zero denominator of generator 9 must surface as a panic in the calling thread.
    expect_panic([&] { (void)iop::generator::generate_partial_witness_fast(std::move(pw), data, schedule); },
                 "Tried to invert zero");
}

}  // namespace
}  // namespace trovek::plonk::circuit_builder
