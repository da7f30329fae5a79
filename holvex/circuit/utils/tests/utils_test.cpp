/*
 * Tests the evaluator layer against hand-computed values. They cover the native consumer's fold
 * order and row selectors, and the derived operations both as values (through a recording
 * evaluator) and as the sequence of constant and arithmetic calls they expand into (through an
 * operation log). They also check that the native extension shortcuts agree with the generic
 * definitions, the row cursor's column layout and bounds, and the trace helpers for bits, words,
 * limbs, balanced digits and triangular codes. Bounds and arithmetic preconditions fail as
 * platform::Panic, which the tests catch with EXPECT_THROW.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "holvex/circuit/tests/chip_test_support.hpp"
#include "holvex/circuit/utils/native_evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"

namespace {

using namespace holvex::circuit::utils;
using holvex::circuit::test_support::RecordingEvaluator;
using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
using F = GoldilocksField;
using QE = QuadraticExtension;
using Consumer = vindra::constraint_consumer::ConstraintConsumer<F>;

TEST(Evaluator, FoldsConstraintsInEmissionOrderWithRowSelectors) {
    const std::array<F, 3> alphas = {F(3), F(5), F(7)};
    // The three trailing values scale the transition, first-row and last-row forms; z_last 0 makes
    // this row a last row.
    Consumer consumer(alphas, F(0), F(2), F(9));  // z_last 0: a last row
    evaluator::BaseEvaluator ev(consumer);
    ev.constraint(F(11));
    ev.constraint(F(13));
    ev.constraint_transition(F(1000));  // vanishes on the last row
    ev.constraint_first_row(F(4));      // 4 * 2
    ev.constraint_last_row(F(1));       // 1 * 9
    const auto acc = std::move(consumer).accumulators();
    for (std::size_t k = 0; k < 3; ++k) {
        const F a = alphas[k];
        // This is Horner over the emission order, separately for each alpha: 11 and 13 enter
        // unscaled, the transition's 1000 times z_last 0 enters as 0, then 4 * 2 = 8 and 1 * 9 =
        // 9. With alpha 3 this gives (((33 + 13) * 3 + 0) * 3 + 8) * 3 + 9 = 1275.
        const F expected = (((F(11) * a + F(13)) * a + F(0)) * a + F(8)) * a + F(9);
        EXPECT_EQ(acc[k], expected);
    }
}

TEST(Evaluator, DerivedOperations) {
    RecordingEvaluator<F> ev(F(1), F(0), F(1));
    for (std::uint64_t a = 0; a < 2; ++a) {
        for (std::uint64_t b = 0; b < 2; ++b) EXPECT_EQ(ev.xor_bit(F(a), F(b)), F(a ^ b));
    }
    // polyval([d0, d1, d2], 129), one coefficient, empty list.
    const std::array<F, 3> d = {F(5), evaluator::signed_constant(-7), F(64)};
    // Horner over d = (5, -7, 64) at 129 gives 5 - 903 + 64 * 16641 = 1064126; signed_constant
    // maps -7 to the field's negation of 7.
    EXPECT_EQ(ev.polyval(std::span<const F>(d), F(129)), F(5) - F(7 * 129) + F(64 * 129 * 129));
    EXPECT_EQ(ev.polyval(std::span<const F>(d).first(1), F(129)), F(5));
    // An empty coefficient list evaluates to zero rather than panicking.
    EXPECT_EQ(ev.polyval(std::span<const F>{}, F(129)), F(0));
    const std::array<F, 4> xs = {F(1), F(2), F(3), F(4)};
    EXPECT_EQ(ev.sum(std::span<const F>(xs)), F(10));
    // inner_product pairs only as many elements as its first argument holds: 1 * 1 + 2 * 2 = 5. It
    // panics when the first argument is empty or longer than the second.
    EXPECT_EQ(ev.inner_product(std::span<const F>(xs).first(2), std::span<const F>(xs)), F(5));
    const auto small = ev.small_constants();
    for (std::size_t i = 0; i < small.size(); ++i) EXPECT_EQ(small[i], F(i));
    // sum needs at least two terms; a single element panics.
    EXPECT_THROW(ev.sum(std::span<const F>(xs).first(1)), platform::Panic);
    EXPECT_THROW(ev.inner_product(std::span<const F>{}, std::span<const F>(xs)), platform::Panic);
    EXPECT_THROW(ev.inner_product(std::span<const F>(xs), std::span<const F>(xs).first(3)), platform::Panic);
    // constraint_bool is zero exactly on 0 and 1.
    for (std::uint64_t x : {0, 1, 2}) ev.constraint_bool(F(x));
    // constraint_bool records x * x - x, so 0 and 1 give 0 and 2 gives 4 - 2 = 2.
    EXPECT_EQ(ev.values, (std::vector<F>{F(0), F(0), F(2)}));
}

// The derived operations expand into primitive calls in the fixed order that
// a circuit evaluator turns into builder calls.
TEST(Evaluator, DerivedOperationsExpandInTheirFixedOrder) {
    // In the log, cN is a request for constant N, "aC0,C1" an arithmetic call with coefficients C0
    // and C1, C a plain constraint and T a transition constraint; take() returns the entries since
    // the last take.
    holvex::circuit::test_support::OpLog ev;
    using Ops = std::vector<std::string>;
    const F a(3), b(5), c(7);
    ev.add(a, b);
    // add is constant(1) then arithmetic(1, 1), which is a * 1 + b; sub is the same with -1, and
    // mul uses a zero addend.
    EXPECT_EQ(ev.take(), (Ops{"c1", "a1,1"}));
    ev.sub(a, b);
    EXPECT_EQ(ev.take(), (Ops{"c1", "a1,-1"}));
    ev.mul(a, b);
    EXPECT_EQ(ev.take(), (Ops{"c0", "a1,0"}));
    ev.mad(a, b, c);
    ev.msub(a, b, c);
    EXPECT_EQ(ev.take(), (Ops{"a1,1", "a1,-1"}));
    ev.xor_bit(a, b);
    // xor_bit expands to the product (mul), its doubling (add), a + b (add) and the difference
    // (sub); each derived operation brings its own constant request.
    EXPECT_EQ(ev.take(), (Ops{"c0", "a1,0", "c1", "a1,1", "c1", "a1,1", "c1", "a1,-1"}));
    const std::array<F, 3> xs = {a, b, c};
    ev.sum(std::span<const F>(xs));
    EXPECT_EQ(ev.take(), (Ops{"c1", "a1,1", "c1", "a1,1"}));
    ev.inner_product(std::span<const F>(xs).first(2), std::span<const F>(xs));
    // inner_product starts with a mul of the first pair and adds each further pair with one mad.
    EXPECT_EQ(ev.take(), (Ops{"c0", "a1,0", "a1,1"}));
    ev.polyval(std::span<const F>(xs).first(1), c);
    // polyval with one coefficient returns it with no call at all; with three, Horner takes one
    // mad per further coefficient.
    EXPECT_TRUE(ev.take().empty());
    ev.polyval(std::span<const F>(xs), c);
    EXPECT_EQ(ev.take(), (Ops{"a1,1", "a1,1"}));
    ev.pack_bits(std::span<const F>(xs).first(2));
    // pack_bits over two bits is the constant 2 and one multiply-add by it.
    EXPECT_EQ(ev.take(), (Ops{"c2", "a1,1"}));
    ev.constraint_eq_if(a, b, c);
    // constraint_eq_if is the difference (sub), its product with the condition (mul), then one
    // plain constraint.
    EXPECT_EQ(ev.take(), (Ops{"c1", "a1,-1", "c0", "a1,0", "C"}));
    ev.constraint_bool(a);
    EXPECT_EQ(ev.take(), (Ops{"a1,-1", "C"}));
    ev.constraint_transition_eq(a, b);
    // The transition form ends in T instead of C.
    EXPECT_EQ(ev.take(), (Ops{"c1", "a1,-1", "T"}));
    ev.small_constants();
    const auto small = ev.take();
    // small_constants requests 17 constants, from c0 up to c16.
    ASSERT_EQ(small.size(), 17u);
    EXPECT_EQ(small.front(), "c0");
    EXPECT_EQ(small.back(), "c16");
}

TEST(Evaluator, NativeAndGenericDefinitionsAgreeOverTheExtension) {
    // The native extension evaluator replaces add/sub/mul/mad/msub/xor_bit by
    // direct arithmetic; the recorder goes through constant/arithmetic.
    std::mt19937_64 rng(1);
    // Only the arithmetic is compared, so one alpha of 1 and selectors of 1 are enough for the
    // consumer.
    const std::array<QE, 1> alphas = {QE(F(1))};
    for (int t = 0; t < 20; ++t) {
        const QE a = holvex::circuit::test_support::random_ext(rng);
        const QE b = holvex::circuit::test_support::random_ext(rng);
        const QE c = holvex::circuit::test_support::random_ext(rng);
        vindra::constraint_consumer::ConstraintConsumer<QE> consumer(alphas, QE(F(1)), QE(F(1)), QE(F(1)));
        evaluator::ExtensionEvaluator nat(consumer);
        RecordingEvaluator<QE> gen(QE(F(1)), QE(F(1)), QE(F(1)));
        EXPECT_EQ(nat.add(a, b), gen.add(a, b));
        EXPECT_EQ(nat.sub(a, b), gen.sub(a, b));
        EXPECT_EQ(nat.mul(a, b), gen.mul(a, b));
        EXPECT_EQ(nat.mad(a, b, c), gen.mad(a, b, c));
        EXPECT_EQ(nat.msub(a, b, c), gen.msub(a, b, c));
        EXPECT_EQ(nat.xor_bit(a, b), gen.xor_bit(a, b));
        // arithmetic(c0, c1, a, b, c) is c0 * a * b + c1 * c, so with NEG_ONE this is 3ab - c.
        EXPECT_EQ(nat.arithmetic(F(3), evaluator::NEG_ONE, a, b, c), QE(F(3)) * a * b - c);
    }
}

TEST(RowView, ConsumesStateRecordAndChecksBounds) {
    std::vector<F> row(300);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = F(i);
    // Every value equals its column number, so each read shows where it came from; the cursor
    // starts at column 10.
    row_view::RowView<const F> view(std::span<const F>(row), 10);
    const auto s = view.consume_blake3_state();
    // A state record spans 4 + 128 + 4 + 128 = 264 columns: a at 10..13, b at 14..141, c at
    // 142..145 and d at 146..273.
    EXPECT_EQ(view.pos(), 10u + 264);
    EXPECT_EQ(s.a[0], F(10));
    EXPECT_EQ(s.b[0].front(), F(14));
    EXPECT_EQ(s.b[0].back(), F(45));
    EXPECT_EQ(s.c[0], F(142));
    EXPECT_EQ(s.d[0].front(), F(146));
    EXPECT_EQ(s.d[3].back(), F(273));
    // 274 + 27 = 301 > 300 panics before the cursor moves, so the remaining 26 columns still fit
    // exactly and the next single read panics.
    EXPECT_THROW(view.consume_n(27), platform::Panic);
    view.consume_n(26);
    EXPECT_THROW(view.consume(), platform::Panic);

    std::vector<F> out(2);
    row_view::RowView<F> writer{std::span<F>(out)};
    writer.write(F(7));
    writer.write(F(8));
    // The third write runs past the writer's two-column row.
    EXPECT_THROW(writer.write(F(9)), platform::Panic);
}

TEST(TraceUtils, WordsBitsAndLimbs) {
    std::vector<F> row(40);
    // Bits go least significant first: bit 0 lands in column 2 and bit 31 in column 33.
    trace_utils::write_u32_as_bits(std::span<F>(row), 2, 0x80000001u);
    EXPECT_EQ(row[2], F(1));
    EXPECT_EQ(row[33], F(1));
    for (std::size_t i = 3; i < 33; ++i) EXPECT_EQ(row[i], F(0));
    // 9 + 32 = 41 columns exceed the 40 of the row.
    EXPECT_THROW(trace_utils::write_u32_as_bits(std::span<F>(row), 9, 1), platform::Panic);

    row[20] = F((std::uint64_t{1} << 32) + 5);
    // The canonical value is truncated to 32 bits, so 2^32 + 5 reads as 5; start 25 would need
    // columns up to 41 > 40.
    EXPECT_EQ(trace_utils::read_from_trace(std::span<const F>(row), 20)[0], 5u);
    EXPECT_THROW(trace_utils::read_from_trace(std::span<const F>(row), 25), platform::Panic);

    // Limbs come least significant first: 0b1011 in one-bit limbs gives 1, 1, 0, and the fourth
    // bit is dropped since count is 3.
    EXPECT_EQ(trace_utils::u64_unpack_le(0b1011, 1, 3), (std::vector<std::uint64_t>{1, 1, 0}));
    const std::uint64_t v = 0xF123456789ABCull;  // 52 bits
    const auto limbs = trace_utils::u64_unpack_le(v, 13, 4);
    // Four 13-bit limbs cover all 52 bits, so the value recomposes exactly.
    EXPECT_EQ(limbs[0] + (limbs[1] << 13) + (limbs[2] << 26) + (limbs[3] << 39), v);
}

TEST(TraceUtils, BalancedDigits) {
    using V = std::vector<std::int64_t>;
    // Digits are balanced, in -64..64 for base 129: 64 stays a digit, but 65 becomes -64 with
    // carry 1, since 65 = -64 + 1 * 129.
    EXPECT_EQ(trace_utils::i64_unpack_base(64, 129, 8), (V{64, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(trace_utils::i64_unpack_base(65, 129, 8), (V{-64, 1, 0, 0, 0, 0, 0, 0}));
    // -1 is its own digit; with base -1 every remainder, and so every digit, is 0.
    EXPECT_EQ(trace_utils::i64_unpack_base(-1, 129, 8), (V{-1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(trace_utils::i64_unpack_base(-5, -1, 3), (V{0, 0, 0}));
    // Base 0 panics, as does INT64_MIN with base -1, whose quotient would overflow.
    EXPECT_THROW(trace_utils::i64_unpack_base(5, 0, 1), platform::Panic);
    EXPECT_THROW(trace_utils::i64_unpack_base(INT64_MIN, -1, 1), platform::Panic);
    // Random values in range recompose exactly.
    std::mt19937_64 rng(3);
    // Eight digits in -64..64 give a magnitude below 129^8, well inside int64, and the balanced
    // decomposition returns exactly those digits.
    for (int t = 0; t < 200; ++t) {
        std::int64_t expect = 0, pow = 1;
        V digits(8);
        for (auto& d : digits) d = static_cast<std::int64_t>(rng() % 129) - 64;
        for (std::size_t j = 0; j < 8; ++j, pow *= 129) expect += digits[j] * pow;
        EXPECT_EQ(trace_utils::i64_unpack_base(expect, 129, 8), digits);
    }
}

TEST(TraceUtils, TriangularCodeAndIndicators) {
    // Codes enumerate pairs i <= j column by column: for code m, j is the largest value with
    // j(j+1)/2 <= m, and i = m - j(j+1)/2.
    const std::vector<std::pair<unsigned, unsigned>> codes = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (std::uint64_t m = 0; m < codes.size(); ++m) {
        const auto c = trace_utils::triangular_code(m);
        EXPECT_EQ(std::make_pair(c.i, c.j), codes[m]) << m;
    }
    // 35 = 28 + 7 is the last pair (7, 7) over eight bits; 36 would need a ninth bit and panics.
    EXPECT_EQ(trace_utils::triangular_code(35).j, 7u);
    EXPECT_EQ(trace_utils::triangular_code(35).i, 7u);
    EXPECT_THROW(trace_utils::triangular_code(36), platform::Panic);

    // Every code 0..31 over eight bits selects exactly its own indicator, in
    // both halves of the range; over two bits the three codes 0..2.
    RecordingEvaluator<F> ev(F(1), F(0), F(1));
    for (std::uint64_t m = 0; m < 32; ++m) {
        std::array<F, 8> bits{};
        const auto c = trace_utils::triangular_code(m);
        // Setting bits i and j (only one bit when i == j) encodes the code. Each half of 16
        // indicators, starting at offset 0 or 16, must select it only when the code falls in that
        // half.
        bits[c.i] = F(1);
        bits[c.j] = F(1);
        const auto lo = trace_utils::degree_2_indicators<16>(ev, std::span<const F>(bits), 0);
        const auto hi = trace_utils::degree_2_indicators<16>(ev, std::span<const F>(bits), 16);
        for (std::size_t k = 0; k < 16; ++k) {
            EXPECT_EQ(lo[k], F(k == m ? 1 : 0)) << m << " " << k;
            EXPECT_EQ(hi[k], F(k + 16 == m ? 1 : 0)) << m << " " << k;
        }
    }
    for (std::uint64_t m = 0; m < 3; ++m) {
        std::array<F, 2> bits{};
        const auto c = trace_utils::triangular_code(m);
        bits[c.i] = F(1);
        bits[c.j] = F(1);
        const auto ind = trace_utils::degree_2_indicators<3>(ev, std::span<const F>(bits), 0);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(ind[k], F(k == m ? 1 : 0));
    }
    // Zero indicators over no bits give an empty result, whatever the offset.
    const auto none = trace_utils::degree_2_indicators<0>(ev, std::span<const F>{}, 5);
    EXPECT_TRUE(none.empty());
}

}  // namespace
