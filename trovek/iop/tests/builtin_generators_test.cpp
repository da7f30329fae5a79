// The built-in and gadget generators: ids, outputs, text and byte forms,
// failure cases and the per-thread random buffer.
#include "trovek/iop/builtin_generators.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "trovek/gadgets/arithmetic_extension_generator.hpp"
#include "trovek/gadgets/split_base_generator.hpp"
#include "trovek/gadgets/split_join_generator.hpp"

namespace {

using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
using namespace trovek::iop::generator;
using trovek::gadgets::arithmetic_extension::QuotientGeneratorExtension;
using trovek::gadgets::split_base::BaseSumGenerator;
using trovek::gadgets::split_join::WireSplitGenerator;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::BoolTarget;
using trovek::iop::target::Target;

// A witness over 8 rows of 4 wires and 8 virtual targets, every cell its own slot.
struct Cells {
    // Identity representative map: every one of the 40 flat positions (8 rows × 4 wires = 32
    // cells, then virtual targets 0–7 at 32–39) is its own representative, so no two targets share
    // a slot and a generator's write can only clash with the value in its own target.
    std::vector<std::size_t> reps;
    PartitionWitness w;
    // reps is declared before w, so it is fully built before w's constructor receives it; swapping
    // the two members would pass w a vector that is not yet constructed.
    Cells() : reps(make()), w(reps, 4, 8) {}
    static std::vector<std::size_t> make() {
        std::vector<std::size_t> r(40);
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = i;
        return r;
    }
    // ASSERT_TRUE inside this void helper returns only from set; the calling test records the
    // failure but keeps running.
    void set(const Target& t, std::uint64_t x) { ASSERT_TRUE(w.fill_if_absent(w.slot(t), GoldilocksField(x))); }
};

const trovek::plonk::circuit_data::CommonCircuitData& no_common() {
    // serialize never reads the common data for these generators.
    alignas(64) static char storage[64];
    return *reinterpret_cast<const trovek::plonk::circuit_data::CommonCircuitData*>(storage);
}

// On a serialize failure the expectation fails and whatever bytes were already appended are
// returned, so a later byte comparison fails too.
std::vector<std::uint8_t> bytes_of(const WitnessGenerator& g) {
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(g.serialize(out, no_common()).has_value());
    return out;
}

// Ids are compared as exact strings; BaseSumGenerator's id also carries a base suffix.
TEST(BuiltinGeneratorsTest, Ids) {
    EXPECT_EQ(ConstantGenerator{}.id(), "ConstantGenerator");
    EXPECT_EQ(CopyGenerator{}.id(), "CopyGenerator");
    EXPECT_EQ(RandomValueGenerator{}.id(), "RandomValueGenerator");
    EXPECT_EQ(BaseSumGenerator{}.id(), "BaseSumGenerator + Base: 2");
    EXPECT_EQ(QuotientGeneratorExtension{}.id(), "QuotientGeneratorExtension");
    EXPECT_EQ(WireSplitGenerator{}.id(), "WireSplitGenerator");
}

TEST(BuiltinGeneratorsTest, ConstantAndCopy) {
    Cells c;
    const auto k = adapt(ConstantGenerator{2, 1, 3, GoldilocksField(77)});
    c.set(Target::wire(2, 3), 5);  // whatever the witness holds
    GeneratedValues out;
    // The generator reports finished and emits 77 although the witness already holds 5 at wire (2,
    // 3): run only appends to out, and a disagreement between values is found by the drivers, not
    // here.
    EXPECT_EQ(k->run(c.w, out), true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.target_values[0], std::make_pair(Target::wire(2, 3), GoldilocksField(77)));
    // The adapter wraps the inner generator's debug text in its own fixed frame.
    EXPECT_EQ(k->debug(),
              "SimpleGeneratorAdapter { _phantom: PhantomData<trovek::field::GoldilocksField>, inner: ConstantGenerator "
              "{ row: 2, constant_index: 1, wire_index: 3, constant: 77 } }");
    std::vector<std::uint8_t> want;
    // The byte form is four u64 fields in the order the debug text lists them: row, constant
    // index, wire index, constant.
    for (std::uint64_t x : {2, 1, 3, 77}) detail::write_u64(want, x);
    EXPECT_EQ(bytes_of(*k), want);

    const auto copy = adapt(CopyGenerator{Target::virtual_target(0), Target::wire(0, 0)});
    out.clear();
    // With the source missing, the adapter returns false before calling run_once, so nothing is
    // appended.
    EXPECT_EQ(copy->run(c.w, out), false);  // source not yet there
    EXPECT_EQ(out.size(), 0u);
    c.set(Target::virtual_target(0), 9);
    EXPECT_EQ(copy->run(c.w, out), true);
    EXPECT_EQ(out.target_values.at(0).second, GoldilocksField(9));
    // The watch list is the adapter's cached dependency list: only the source, never the
    // destination.
    EXPECT_EQ(copy->watch_list(), std::vector<Target>{Target::virtual_target(0)});
}

TEST(BuiltinGeneratorsTest, RandomBufferIsPerThread) {
    // The draws run on a fresh thread so that draws made elsewhere cannot shift these counts. The
    // counter reads 64 before any draw, the same as after a buffer is used up, so the first draw
    // refills just like the 65th.
    std::thread([] {
        EXPECT_EQ(RandomValueGenerator::thread_buffer_counter(), 64u);
        (void)RandomValueGenerator::next_random_element();
        EXPECT_EQ(RandomValueGenerator::thread_buffer_counter(), 1u);
        (void)RandomValueGenerator::next_random_element();
        EXPECT_EQ(RandomValueGenerator::thread_buffer_counter(), 2u);
        // Draws 3 through 64 must each come out canonical, below the field order.
        for (int i = 2; i < 64; ++i) EXPECT_LT(RandomValueGenerator::next_random_element().value, GoldilocksField::ORDER);
        EXPECT_EQ(RandomValueGenerator::thread_buffer_counter(), 64u);
        (void)RandomValueGenerator::next_random_element();  // the 65th refills
        EXPECT_EQ(RandomValueGenerator::thread_buffer_counter(), 1u);
    }).join();
}

TEST(BuiltinGeneratorsTest, InjectedRandomSourceAndRestore) {
    {
        std::uint64_t next = 10;
        // While source is in scope, draws come from the lambda in call order, so the two
        // generators below get 10 and then 11.
        ScopedRandomValueSource source([&] { return GoldilocksField(next++); });
        GeneratedValues out;
        // run_once is called directly, bypassing the adapter's dependency check; a fresh empty
        // witness is enough because the output comes from the injected source.
        ASSERT_TRUE(RandomValueGenerator{Target::virtual_target(3)}.run_once(Cells{}.w, out).has_value());
        ASSERT_TRUE(RandomValueGenerator{Target::virtual_target(4)}.run_once(Cells{}.w, out).has_value());
        EXPECT_EQ(out.target_values.at(0).second, GoldilocksField(10));
        EXPECT_EQ(out.target_values.at(1).second, GoldilocksField(11));
    }
    // The operating-system source again: two draws practically never agree.
    EXPECT_NE(RandomValueGenerator::next_random_element(), RandomValueGenerator::next_random_element());
}

TEST(BuiltinGeneratorsTest, BaseSum) {
    Cells c;
    // Limbs are read lowest first: 1·1 + 0·2 + 1·4 = 5, with the non-canonical ORDER + 1 read as
    // 1; virtual target 3 holds 2 for the failing case below.
    c.set(Target::virtual_target(0), 1);
    c.set(Target::virtual_target(1), 0);
    c.set(Target::virtual_target(2), GoldilocksField::ORDER + 1);  // non-canonical 1
    c.set(Target::virtual_target(3), 2);
    const BaseSumGenerator g{4, {BoolTarget{Target::virtual_target(0)}, BoolTarget{Target::virtual_target(1)},
                                 BoolTarget{Target::virtual_target(2)}}};
    GeneratedValues out;
    ASSERT_TRUE(g.run_once(c.w, out).has_value());
    // The sum goes to column 0 of the generator's row.
    EXPECT_EQ(out.target_values.at(0), std::make_pair(Target::wire(4, 0), GoldilocksField(5)));
    out.clear();
    // With no limbs the sum is 0.
    ASSERT_TRUE((BaseSumGenerator{5, {}}).run_once(c.w, out).has_value());
    EXPECT_EQ(out.target_values.at(0).second, GoldilocksField(0));
    // A limb that is not 0 or 1 throws platform::Panic instead of returning an error result.
    EXPECT_THROW((void)BaseSumGenerator({6, {BoolTarget{Target::virtual_target(3)}}}).run_once(c.w, out),
                 platform::Panic);
    EXPECT_EQ(g.debug(),
              "BaseSumGenerator { row: 4, limbs: [BoolTarget { target: VirtualTarget { index: 0 }, _private: () }, "
              "BoolTarget { target: VirtualTarget { index: 1 }, _private: () }, BoolTarget { target: VirtualTarget { "
              "index: 2 }, _private: () }] }");
}

TEST(BuiltinGeneratorsTest, WireSplit) {
    Cells c;
    c.set(Target::virtual_target(0), 0x1234);
    GeneratedValues out;
    // The outputs below match splitting off 4 bits per listed row, lowest first: 0x1234 gives 4
    // for row 1, then 3 for row 2. The higher bits 0x12 appear in no output.
    ASSERT_TRUE((WireSplitGenerator{Target::virtual_target(0), {1, 2}, 4}).run_once(c.w, out).has_value());
    EXPECT_EQ(out.target_values, (std::vector<std::pair<Target, GoldilocksField>>{
                                     {Target::wire(1, 0), GoldilocksField(4)}, {Target::wire(2, 0), GoldilocksField(3)}}));
    out.clear();
    // With 64-bit chunks the whole value lands in the first row and the remaining rows get 0.
    ASSERT_TRUE((WireSplitGenerator{Target::virtual_target(0), {1, 2, 3}, 64}).run_once(c.w, out).has_value());
    EXPECT_EQ(out.target_values.at(0).second, GoldilocksField(0x1234));
    EXPECT_EQ(out.target_values.at(1).second, GoldilocksField(0));
    EXPECT_EQ(out.target_values.at(2).second, GoldilocksField(0));
}

TEST(BuiltinGeneratorsTest, Quotient) {
    Cells c;
    const auto num = ExtensionTarget::from_range(0, 0, 2), den = ExtensionTarget::from_range(0, 2, 4);
    const auto quo = ExtensionTarget::from_range(1, 0, 2);
    const QuotientGeneratorExtension g{num, den, quo};
    // Dependencies are the numerator limbs, then the denominator limbs; the quotient target is not
    // among them.
    EXPECT_EQ(g.dependencies(), (std::vector<Target>{num.limbs[0], num.limbs[1], den.limbs[0], den.limbs[1]}));
    c.set(num.limbs[0], 3);
    c.set(num.limbs[1], 4);
    c.set(den.limbs[0], 0);
    c.set(den.limbs[1], 0);
    GeneratedValues out;
    try {
        (void)g.run_once(c.w, out);
        FAIL();
    } catch (const platform::Panic& e) {
        // A zero denominator panics with this exact message.
        EXPECT_STREQ(e.what(), "Tried to invert zero");
    }
    // A fresh witness is used because the cells of c already hold the zero denominator, and set
    // would fail on a filled slot.
    Cells d;
    d.set(num.limbs[0], 3);
    d.set(num.limbs[1], 4);
    d.set(den.limbs[0], 5);
    d.set(den.limbs[1], 6);
    ASSERT_TRUE(g.run_once(d.w, out).has_value());
    // Exactly two values means the panicking call above appended nothing to out.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.target_values[0].first, quo.limbs[0]);
    const QuadraticExtension q(out.target_values[0].second, out.target_values[1].second);
    // The quotient is checked by multiplying back, q · (5 + 6X) = 3 + 4X, instead of by fixed limb
    // values.
    EXPECT_EQ(q * QuadraticExtension(GoldilocksField(5), GoldilocksField(6)),
              QuadraticExtension(GoldilocksField(3), GoldilocksField(4)));
}

}  // namespace
