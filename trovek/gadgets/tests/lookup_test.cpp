// Lookup machinery (dormant in production circuits): the lookup and
// lookup-table gates and generators, the placement of lookup rows by the
// builder, and a build with a registered table.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gates/lookup.hpp"
#include "trovek/gates/noop.hpp"
#include "trovek/gates/tests/circuit_eval.hpp"
#include "trovek/plonk/build.hpp"

namespace trovek::gadgets {
namespace {

using field::GoldilocksField;
using gates::lookup::LookupGate;
using gates::lookup::LookupTableGate;
using gates::lut::Lut;
using gates::lut::LutRef;
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartialWitness;
using plonk::circuit_builder::CircuitBuilder;
using plonk::circuit_data::CircuitConfig;
using F = GoldilocksField;

// Wraps the entries in a shared pointer to a const Lut, the LutRef form that the gates and the
// builder take.
LutRef table(Lut entries) { return std::make_shared<const Lut>(std::move(entries)); }

LutRef counting_table(std::size_t n) {
    Lut t;
    // Entry i maps i to 3i + 1, so n = 5 gives (0, 1), (1, 4), (2, 7), (3, 10), (4, 13); the casts
    // hold the values only while 3i + 1 stays below 65536.
    for (std::size_t i = 0; i < n; ++i) t.emplace_back(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(3 * i + 1));
    return table(std::move(t));
}

// Runs one generator on a one-row witness holding `wires`.
platform::Result<GeneratedValues> run_one(const iop::generator::WitnessGenerator& g, std::vector<F> wires,
                                          std::size_t row = 0) {
    // Each cell of rows 0 .. row is its own representative through the iota over nw * (row + 1)
    // cells, so no wires are merged; only the given row is filled, at flat index row * nw + j.
    const std::size_t nw = wires.size();
    std::vector<std::size_t> reps(nw * (row + 1));
    std::iota(reps.begin(), reps.end(), 0);
    iop::witness::PartitionWitness w(reps, nw, row + 1);
    for (std::size_t j = 0; j < nw; ++j) (void)w.fill_if_absent(row * nw + j, wires[j]);
    GeneratedValues out;
    // TRY hands a failing generator's error back as this Result, and a success must also report
    // the generator as done.
    const auto done = TRY(g.run(w, out));
    EXPECT_TRUE(done);
    return out;
}

TEST(LookupGateTest, GeneratorFindsOutputsByDirectHitOrScan) {
    const auto t = table({{3, 30}, {1, 10}, {2, 20}});
    const LookupGate gate(t, 2);
    // One generator per slot; slot s reads its input from wire 2s and writes its output to wire 2s
    // + 1, so gens[1] uses wires 2 and 3.
    const auto gens = gate.generators(0, {});
    ASSERT_EQ(gens.size(), 2u);
    // Inputs 1 and 2 sit at the table index equal to their value, while 3 sits at index 0, so both
    // ways of finding an entry are exercised.
    for (auto [in, expected] : {std::pair{1, 10}, {2, 20}, {3, 30}}) {
        const auto out = run_one(*gens[1], {F(0), F(0), F(in), F(0)});
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(out->size(), 1u);
        EXPECT_EQ(out->target_values[0], std::make_pair(Target::wire(0, 3), F(expected)));
    }
    // Input 0 appears in no entry, so the generator fails instead of writing an output.
    const auto missing = run_one(*gens[0], {F(0), F(0), F(0), F(0)});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "Incorrect input value provided");
}

TEST(LookupGateTest, TableRowsFromTheTopDown) {
    const auto five = counting_table(5);
    const std::size_t t0 = 10;
    // Five entries over two slots fill three rows, t0 + 2 down to t0: entries 0 and 1 in the top
    // row, 2 and 3 in the next, and 4 in row t0.
    const LookupTableGate gate(five, 2, t0);
    auto entry_at = [&](std::size_t row, std::size_t slot) {
        const auto gens = gate.generators(row, {});
        // Each result holds the slot's entry input and then its output, read back as canonical
        // integers.
        const auto out = run_one(*gens[slot], std::vector<F>(6), row);
        EXPECT_TRUE(out.has_value());
        return std::pair{out->target_values[0].second.canonical(), out->target_values[1].second.canonical()};
    };
    using P = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(entry_at(t0 + 2, 0), (P{0, 1}));
    EXPECT_EQ(entry_at(t0 + 2, 1), (P{1, 4}));
    EXPECT_EQ(entry_at(t0 + 1, 0), (P{2, 7}));
    EXPECT_EQ(entry_at(t0, 0), (P{4, 13}));
    EXPECT_EQ(entry_at(t0, 1), (P{0, 1}));  // past the end: entry 0 again
    // Four entries fill rows t0 + 1 and t0 exactly, so slot 1 of row t0 holds entry 3 and nothing
    // wraps.
    const LookupTableGate four(counting_table(4), 2, t0);
    const auto out = run_one(*four.generators(t0, {})[1], std::vector<F>(6), t0);
    EXPECT_EQ(out->target_values[0].second, F(3));
    // An empty table panics when its generator runs rather than returning an error.
    const LookupTableGate empty(table({}), 2, 0);
    platform::testing::expect_panic([&] { (void)run_one(*empty.generators(0, {})[0], std::vector<F>(6)); },
                                    "Empty LUTs are not supported.");
}

TEST(LookupGateTest, IdsCarryTheTableHash) {
    const auto t = table({{1, 2}});
    const auto c1 = CircuitConfig::recursion_circuit_1();
    const auto c2 = CircuitConfig::recursion_circuit_2();
    // Under recursion_circuit_1 the lookup gate has 18 slots on 36 wires, two wires per slot.
    const auto g = LookupGate::new_from_table(c1, t);
    EXPECT_EQ(g.num_slots(), 18u);
    EXPECT_EQ(LookupGate::new_from_table(c2, t).num_slots(), 17u);
    EXPECT_EQ(LookupTableGate::new_from_table(c1, t, 0).num_slots(), 12u);
    EXPECT_EQ(LookupTableGate::new_from_table(c2, t, 0).num_slots(), 11u);
    const std::string hash = gates::lut::format_lut_hash(gates::lut::lut_hash(*t));
    EXPECT_EQ(g.id(), "LookupGate {num_slots: 18, lut_hash: " + hash + "}");
    EXPECT_EQ(LookupTableGate::new_from_table(c1, t, 7).id(),
              "LookupTableGate {num_slots: 12, lut_hash: " + hash + ", last_lut_row: 7}");
    // The hash depends on entry order, so the same pairs listed in another order give different
    // ids.
    EXPECT_NE(LookupGate::new_from_table(c1, table({{1, 2}, {3, 4}})).id(),
              LookupGate::new_from_table(c1, table({{3, 4}, {1, 2}})).id());
    EXPECT_EQ(g.num_wires(), 36u);
    // The gate adds no constraints of its own: degree 0 and an empty batch evaluation.
    EXPECT_EQ(g.degree(), 0u);
    EXPECT_TRUE(g.eval_unfiltered_base_batch({}).empty());
}

TEST(LookupBuilderTest, NoTablesChangeNothing) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    // With no registered table, add_all_lookups adds no rows, no lookup wires and no copy
    // constraints.
    b.add_all_lookups();
    EXPECT_EQ(b.num_gates(), 0u);
    EXPECT_TRUE(b.lookup_wires.empty());
    EXPECT_TRUE(b.copy_constraints.empty());
}

TEST(LookupBuilderTest, RowsOfTheWorkedExample) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    // Rows 0 .. 99 are taken, so the lookup rows start at 100.
    for (int i = 0; i < 100; ++i) b.add_gate(gates::noop::NoopGate{}, {});
    const std::size_t lut = b.add_lookup_table(counting_table(30));
    // 40 lookups at 18 slots a row need rows 100, 101 and 102 (18 + 18 + 4); 30 entries at 12
    // slots need rows 103, 104 and 105 (12 + 12 + 6).
    for (int i = 0; i < 40; ++i) (void)b.add_lookup_from_index(b.add_virtual_target(), lut);
    b.add_all_lookups();
    ASSERT_EQ(b.lookup_wires.size(), 1u);
    EXPECT_EQ(b.lookup_wires[0], (gates::selectors::LookupWire{100, 103, 105}));
    // 100 + 3 + 3 rows fill 0 .. 105, and the builder adds one more row, 106, which is checked
    // below to be a NoopGate.
    EXPECT_EQ(b.num_gates(), 107u);
    EXPECT_NE(b.instances[102].gate.as<LookupGate>(), nullptr);
    EXPECT_NE(b.instances[105].gate.as<LookupTableGate>(), nullptr);
    EXPECT_EQ(b.instances[106].gate.id(), "NoopGate");
    // Two copy constraints per lookup, one for its input and one for its output: 2 * 40 = 80, and
    // entry 78 = 2 * 39 is the input of lookup 39 on wire 6 = 2 * 3.
    EXPECT_EQ(b.copy_constraints.size(), 80u);
    // Lookup 39 sits in slot 3 of the partly filled row.
    EXPECT_EQ(b.copy_constraints[78].pair.first, Target::wire(102, 6));
}

TEST(LookupBuilderTest, TwoTablesAndUnusedTables) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    // Here each table is placed in registration order as its lookup row followed by its table
    // rows: table 0 takes rows 0, 1, 2 and table 1 takes rows 3 and 4.
    const auto t0 = b.add_lookup_table(counting_table(13));
    const auto t1 = b.add_lookup_table(counting_table(12));
    (void)b.add_lookup_from_index(b.add_virtual_target(), t0);
    (void)b.add_lookup_from_index(b.add_virtual_target(), t1);
    b.add_all_lookups();
    ASSERT_EQ(b.lookup_wires.size(), 2u);
    EXPECT_EQ(b.lookup_wires[0], (gates::selectors::LookupWire{0, 1, 2}));  // 13 entries: two table rows
    // Table 1's lookup row comes right after table 0's two table rows: 1 + 2 = 3.
    EXPECT_EQ(b.lookup_wires[1].last_lookup_row, b.lookup_wires[0].first_table_row + 2);
    EXPECT_EQ(b.lookup_wires[1].first_table_row, b.lookup_wires[1].last_table_row);  // 12 entries: one row

    CircuitBuilder unused(CircuitConfig::recursion_circuit_1());
    (void)unused.add_lookup_table(counting_table(3));
    // A table with no lookup panics when the lookups are placed.
    platform::testing::expect_panic([&] { unused.add_all_lookups(); }, "LUT number 0 is unused");
    // An empty table panics as soon as it is registered.
    platform::testing::expect_panic([&] { (void)unused.add_lookup_table(table({})); },
                                    "Empty LUTs are not supported.");
}

TEST(LookupBuilderTest, BuiltCircuitWithATableGeneratesTheOutputs) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    const auto lut = b.add_lookup_table(counting_table(20));
    PartialWitness pw;
    std::vector<Target> outs;
    for (std::uint64_t i = 0; i < 5; ++i) {
        const Target in = b.add_virtual_target();
        // Inputs 0, 3, 6, 9, 12 map to 3 · 3i + 1 = 9i + 1, all within the table's 20 entries.
        ASSERT_TRUE(pw.set_target(in, F(i * 3)).has_value());
        outs.push_back(b.add_lookup_from_index(in, lut));
    }
    b.register_public_input(outs[4]);
    auto data = plonk::build::build<plonk::config::PoseidonGoldilocksConfig>(std::move(b));
    EXPECT_EQ(data.common.num_lookup_polys, 4u);      // ceil(18 / 7) + 1
    EXPECT_EQ(data.common.num_lookup_selectors, 5u);  // four shared, one end per table
    EXPECT_EQ(data.common.luts.size(), 1u);
    const auto& prover = data.prover_only;
    // Generation runs from the built circuit's prover data (its generators, their watch index and
    // the wire representatives) rather than from the builder.
    const iop::generator::GenerationData gen{prover.generators, &prover.generators_by_watch,
                                             prover.representative_map, data.common.config.num_wires,
                                             data.common.degree()};
    auto result = iop::generator::generate_partial_witness(std::move(pw), gen, false);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // For i = 4 the input 12 gives 37 = 9 · 4 + 1.
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(result->witness.get_target(outs[i]), F(9 * i + 1));
}

}  // namespace
}  // namespace trovek::gadgets
