/*
 * Checks how selector_polynomials groups gates by degree under a maximum and which per-row values
 * it emits, and which rows selectors_lookup and selector_ends_lookups set to one for a lookup
 * wire. DegreeGate reports only a degree and an id, and those are all these routines are given.
 * gates_of builds gates from a list of degrees, rows_of turns gate indices into rows, and each
 * test builds its gates before the rows that refer to them.
 */
#include "trovek/gates/selectors.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"

namespace trovek::gates::selectors {
namespace {

using F = GoldilocksField;
using platform::testing::expect_panic;

// A stand-in gate with a given degree and id.
class DegreeGate final : public gate::Gate {
public:
    DegreeGate(std::size_t degree, std::string name) : degree_(degree), name_(std::move(name)) {}
    std::string id() const override { return name_; }
    platform::Status serialize(std::vector<std::uint8_t>&, const gate::CommonCircuitData&) const override { return {}; }
    std::vector<gate::QuadraticExtension> eval_unfiltered(const gate::EvaluationVars&) const override { return {}; }
    std::vector<gate::ExtensionTarget> eval_unfiltered_circuit(gate::CircuitBuilder&,
                                                               const gate::EvaluationTargets&) const override {
        return {};
    }
    std::vector<gate::WitnessGeneratorRef> generators(std::size_t, std::span<const F>) const override { return {}; }
    std::size_t num_wires() const override { return 0; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return degree_; }
    std::size_t num_constraints() const override { return 0; }

private:
    std::size_t degree_;
    std::string name_;
};

std::vector<GateRef> gates_of(std::initializer_list<std::size_t> degrees) {
    std::vector<GateRef> out;
    // The name is taken from out.size() before the push, so gates are named g0, g1, ... in list
    // order, which is the id quoted in the degree panic.
    for (std::size_t d : degrees) out.push_back(GateRef::make<DegreeGate>(d, fmt::format("g{}", out.size())));
    return out;
}

std::vector<GateInstance> rows_of(const std::vector<GateRef>& gates, std::initializer_list<std::size_t> which) {
    std::vector<GateInstance> out;
    // The index i is not range-checked, so every entry of which must be below gates.size().
    for (std::size_t i : which) out.push_back(GateInstance{gates[i], {}});
    return out;
}

TEST(SelectorsTest, SingleGroup) {
    const auto gates = gates_of({1, 1, 3});
    const auto [polys, info] = selector_polynomials(gates, rows_of(gates, {2, 0, 1, 2}), 9);
    ASSERT_EQ(polys.size(), 1u);
    // With one group, each row's value is the index of its gate: rows {2, 0, 1, 2} give 2, 0, 1,
    // 2.
    EXPECT_EQ(polys[0].values, (std::vector<F>{F(2), F(0), F(1), F(2)}));
    EXPECT_EQ(info.selector_indices, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_EQ(info.groups, (std::vector<IndexRange>{{0, 3}}));
    // g + d - 1 equal to max_degree still fits one group.
    const auto one = gates_of({9});
    EXPECT_EQ(selector_polynomials(one, rows_of(one, {0}), 9).second.groups.size(), 1u);
}

TEST(SelectorsTest, GreedyGroups) {
    const auto gates = gates_of({0, 1, 1, 2, 3, 3, 7});
    const auto [polys, info] = selector_polynomials(gates, rows_of(gates, {2, 6}), 9);
    // Gates 0..5 fit together because 6 + 3 - 1 = 8 <= 9; adding gate 6 would give 7 + 7 - 1 = 13,
    // so gate 6 starts a second group alone (1 + 7 - 1 = 7).
    EXPECT_EQ(info.groups, (std::vector<IndexRange>{{0, 6}, {6, 7}}));
    EXPECT_EQ(info.selector_indices, (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(polys.size(), 2u);
    // Row 0 holds gate 2 and row 1 holds gate 6; each polynomial has the gate index on the row of
    // its own group and F(0xFFFFFFFF) on the other row.
    EXPECT_EQ(polys[0].values, (std::vector<F>{F(2), F(0xFFFFFFFF)}));
    EXPECT_EQ(polys[1].values, (std::vector<F>{F(0xFFFFFFFF), F(6)}));
}

TEST(SelectorsTest, Failures) {
    const auto gates = gates_of({1, 9});
    // Both gates together give 9 + 2 - 1 = 10 > 9, and g1 then panics alone, although a lone
    // degree-9 gate passes in SingleGroup.
    expect_panic([&] { selector_polynomials(gates, rows_of(gates, {0}), 9); },
                 "g1 has too high degree. Consider increasing `quotient_degree_factor`.");
    expect_panic([&] { selector_polynomials({}, {}, 9); }, "No gates?");
}

TEST(SelectorsTest, LookupSelectors) {
    const auto gates = gates_of({1});
    const std::vector<GateInstance> rows(16, GateInstance{gates[0], {}});
    const std::vector<LookupWire> lw{{2, 5, 8}};
    const auto polys = selectors_lookup(gates, rows, lw);
    ASSERT_EQ(polys.size(), 4u);
    auto ones = [](const PolynomialValues<F>& p) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            if (p.values[i] == F::one()) out.push_back(i);
        }
        return out;
    };
    // For the wire {2, 5, 8}, rows 5..8 run from the second value to the third, 2..4 from the
    // first value to just before the second, 9 is one past the third, and 2 is the first.
    EXPECT_EQ(ones(polys[0]), (std::vector<std::size_t>{5, 6, 7, 8}));
    EXPECT_EQ(ones(polys[1]), (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_EQ(ones(polys[2]), (std::vector<std::size_t>{9}));
    EXPECT_EQ(ones(polys[3]), (std::vector<std::size_t>{2}));
    const auto ends = selector_ends_lookups(lw, rows);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ones(ends[0]), (std::vector<std::size_t>{5}));
    EXPECT_TRUE(selector_ends_lookups({}, rows).empty());
    // Without lookup wires, no returned selector has a row equal to one.
    for (const auto& p : selectors_lookup(gates, rows, {})) EXPECT_TRUE(ones(p).empty());
}

}  // namespace
}  // namespace trovek::gates::selectors
