// The version-1 AIR written into a circuit agrees with its native extension
// evaluation on random frames, alphas and selectors.
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "holvex/circuit/tests/chip_test_support.hpp"
#include "holvex/circuit/tests/symbolic_agreement.hpp"
#include "holvex/v1/circuit/chip/table_chips.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"

namespace {

using holvex::circuit::test_support::OpLog;
using F = trovek::field::GoldilocksField;
using Ops = std::vector<std::string>;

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

TEST(SymbolicAirV1, WholeAirAgreesWithTheNativeExtensionEvaluation) {
    const holvex::v1::circuit::lumra_stark::LumraStark stark;
    holvex::circuit::test_support::expect_whole_air_agrees(stark, "version-1 AIR");
}

}  // namespace
