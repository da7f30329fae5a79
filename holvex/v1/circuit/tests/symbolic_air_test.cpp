// The version-1 AIR written into a circuit agrees with its native extension
// evaluation on random frames, alphas and selectors; the table chips of both
// versions make their circuit calls in their fixed order.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "holvex/circuit/chip/table_chips.hpp"
#include "holvex/circuit/tests/chip_test_support.hpp"
#include "holvex/circuit/tests/symbolic_agreement.hpp"
#include "holvex/circuit/utils/symbolic_evaluator.hpp"
#include "holvex/v1/circuit/chip/table_chips.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"

namespace {

using holvex::circuit::test_support::OpLog;
using F = trovek::field::GoldilocksField;
using Ops = std::vector<std::string>;

namespace utils = holvex::circuit::utils;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::plonk::circuit_builder::CircuitBuilder;

// A circuit evaluator over a recursion-circuit-1 builder, with virtual
// targets for the challenges, the row selectors, the starting accumulators
// (no constants, so no update folds away) and two rows of `width` values.
struct SymbolicFixture {
    explicit SymbolicFixture(std::size_t width)
        : local(builder.add_virtual_extension_targets(width)), next(builder.add_virtual_extension_targets(width)) {}

    CircuitBuilder builder{trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_1()};
    std::vector<trovek::iop::target::Target> alphas = builder.add_virtual_targets(3);
    ExtensionTarget z_last = builder.add_virtual_extension_target();
    ExtensionTarget l_0 = builder.add_virtual_extension_target();
    ExtensionTarget l_last = builder.add_virtual_extension_target();
    vindra::constraint_consumer::RecursiveConstraintConsumer consumer{builder.add_virtual_extension_target(), alphas,
                                                                      z_last, l_0, l_last};
    utils::symbolic_evaluator::SymbolicEvaluator ev{builder, consumer};
    std::vector<ExtensionTarget> local;
    std::vector<ExtensionTarget> next;
};

// Everything the calls leave in a builder: placed gates (id and constants),
// constants with their targets, targets made, and every arithmetic operation
// with the slot of its result.
bool same_builder_state(const CircuitBuilder& a, const CircuitBuilder& b) {
    if (a.num_gates() != b.num_gates() || a.virtual_target_count != b.virtual_target_count ||
        a.constant_to_target != b.constant_to_target || a.extension_arithmetic_memo != b.extension_arithmetic_memo ||
        a.base_arithmetic_memo != b.base_arithmetic_memo || a.copy_constraints.size() != b.copy_constraints.size() ||
        a.generators.size() != b.generators.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.num_gates(); ++i) {
        if (a.instances[i].gate.id() != b.instances[i].gate.id() ||
            a.instances[i].constants != b.instances[i].constants) {
            return false;
        }
    }
    return true;
}

// A range table's calls on column `col` written out, with the step after
// the boundary equations (the fixed order) or before them.
void range_table_calls(SymbolicFixture& f, std::size_t col, std::int32_t min, std::int32_t max, bool step_first) {
    auto& ev = f.ev;
    const ExtensionTarget& v_next = f.next[col];
    const ExtensionTarget& v = f.local[col];
    const ExtensionTarget min_c = ev.constant(utils::evaluator::signed_constant(min));
    const ExtensionTarget max_c = ev.constant(utils::evaluator::signed_constant(max));
    ExtensionTarget d;
    if (step_first) d = ev.sub(v_next, v);
    ev.constraint_first_row_eq(v, min_c);
    ev.constraint_last_row_eq(v, max_c);
    if (!step_first) d = ev.sub(v_next, v);
    ev.constraint_transition(ev.msub(d, d, d));
}

// Chip: a range table on column col for min..max.
template <class Chip>
void expect_range_table_call_order(const char* version, std::size_t col, std::int32_t min, std::int32_t max) {
    SCOPED_TRACE(::testing::Message() << version << " table on column " << col);
    SymbolicFixture chip(col + 2), fixed_order(col + 2), step_first(col + 2);
    utils::row_view::RowView<const ExtensionTarget> view(std::span<const ExtensionTarget>(chip.local), col);
    Chip::eval_constraints(view, std::span<const ExtensionTarget>(chip.next), chip.ev);
    EXPECT_EQ(view.pos(), col + 2);
    range_table_calls(fixed_order, col, min, max, false);
    range_table_calls(step_first, col, min, max, true);
    EXPECT_TRUE(same_builder_state(chip.builder, fixed_order.builder));
    EXPECT_FALSE(same_builder_state(chip.builder, step_first.builder));
}

// The call sequences that fix this version's circuit: a range table makes its
// bounds, states both boundaries and only then takes its step; the row
// counter states its first row as an equation with 0.
TEST(SymbolicAirV1, TableChipsCallOrder) {
    const std::vector<F> row(holvex::v1::circuit::lumra_layout::COLUMNS);
    const std::span<const F> local(row);
    OpLog ev;
    holvex::circuit::utils::row_view::RowView<const F> view(local, 4);
    holvex::v1::circuit::chip::Int7Table::eval_constraints(view, local, ev);
    const std::string min = "c" + std::to_string(F::ORDER - 64);
    EXPECT_EQ(ev.take(), (Ops{min, "c64", "c1", "a1,-1", "F", "c1", "a1,-1", "L", "c1", "a1,-1", "a1,-1", "T"}));

    view.set_pos(holvex::v1::circuit::lumra_layout::COL_COUNTER);
    holvex::v1::circuit::chip::RowCounter::eval_constraints(view, local, ev);
    Ops counter;
    for (int i = 0; i <= 16; ++i) counter.push_back("c" + std::to_string(i));
    for (const char* op : {"c1", "a1,-1", "F", "c1", "a1,1", "c1", "a1,-1", "T"}) counter.push_back(op);
    EXPECT_EQ(ev.take(), counter);
}

// The range tables of both versions in the circuit: read the next row's
// value, take the table value and the multiplicity, make constant(MIN) and
// constant(MAX), the first-row equation, the last-row equation, then the step
// d = next - v and the transition constraint d·d - d. The order of the calls
// decides which gate slot each arithmetic operation takes and which target
// each constant gets, so the chip's builder must end in the state of these
// calls written out; the step made before the boundary equations (an order
// the same constraints also allow) must end elsewhere.
TEST(SymbolicAirV1, RangeTablesOfBothVersionsMakeTheirCallsInTheFixedOrder) {
    namespace v1 = holvex::v1::circuit::chip::range_table;
    namespace current = holvex::circuit::chip::table_chips;
    expect_range_table_call_order<v1::RangeTableChip<0, 0, 255>>("v1", 0, 0, 255);
    expect_range_table_call_order<v1::RangeTableChip<2, 0, 8191>>("v1", 2, 0, 8191);
    expect_range_table_call_order<v1::RangeTableChip<4, -64, 64>>("v1", 4, -64, 64);
    expect_range_table_call_order<v1::RangeTableChip<6, -128, 127>>("v1", 6, -128, 127);
    expect_range_table_call_order<current::RangeTableChip<0, 0, 255>>("v2/v3", 0, 0, 255);
    expect_range_table_call_order<current::RangeTableChip<2, 0, 8191>>("v2/v3", 2, 0, 8191);
    expect_range_table_call_order<current::RangeTableChip<4, -64, 64>>("v2/v3", 4, -64, 64);
    expect_range_table_call_order<current::RangeTableChip<6, -128, 127>>("v2/v3", 6, -128, 127);
}

TEST(SymbolicAirV1, WholeAirAgreesWithTheNativeExtensionEvaluation) {
    const holvex::v1::circuit::lumra_stark::LumraStark stark;
    holvex::circuit::test_support::expect_whole_air_agrees(stark, "version-1 AIR");
}

}  // namespace
