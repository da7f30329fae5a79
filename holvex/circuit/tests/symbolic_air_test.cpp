// The whole AIR written into a circuit agrees with the native extension
// evaluation on random frames, alphas and selectors (every chip takes part,
// so a chip whose circuit form computes something else shows up here).
#include <gtest/gtest.h>


#include <vector>

#include "holvex/circuit/chip/input/constraints.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/tests/symbolic_agreement.hpp"

namespace {

using F = trovek::field::GoldilocksField;

// Logs the addend of every arithmetic call: with distinct column values it
// shows which operand the circuit instance would take first.
class AddendLog : public holvex::circuit::utils::evaluator::EvaluatorOps<AddendLog, F> {
public:
    F constant(F v) const { return v; }
    F arithmetic(F c0, F c1, const F& a, const F& b, const F& c) {
        addends.push_back(c.canonical());
        return c0 * (a * b) + c1 * c;
    }
    void constraint(const F&) { addends.push_back(0); }
    void constraint_first_row(const F&) {}
    void constraint_last_row(const F&) {}
    void constraint_transition(const F&) {}
    std::vector<std::uint64_t> addends;
};

// Each packed sum of the input chip takes the matrix bytes' value before the
// digits' value, whatever order the compiler gives a call's arguments.
TEST(SymbolicAir, InputChipPacksMatrixBytesBeforeDigits) {
    std::vector<F> row(28);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = F(1000 + j);  // bytes 0..7, digits 17..24
    holvex::circuit::utils::row_view::RowView<const F> view{std::span<const F>(row)};
    AddendLog ev;
    holvex::circuit::chip::input::constraints::eval_constraints(ev, view);
    // Past the base-129 recomposition (7 multiply-adds, the difference, the
    // constraint): b2 b1 b0, then d2 d1 d0 of the low half.
    ASSERT_GE(ev.addends.size(), 15u);
    const std::vector<std::uint64_t> low(ev.addends.begin() + 9, ev.addends.begin() + 15);
    EXPECT_EQ(low, (std::vector<std::uint64_t>{1002, 1001, 1000, 1019, 1018, 1017}));
}

TEST(SymbolicAir, WholeAirAgreesWithTheNativeExtensionEvaluation) {
    const holvex::circuit::lumra_stark::LumraStark stark;
    holvex::circuit::test_support::expect_whole_air_agrees(stark, "whole AIR");
}

}  // namespace
