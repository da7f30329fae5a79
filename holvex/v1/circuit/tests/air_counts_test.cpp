// The version-1 AIR: its constraint count and degree, the column runs each
// chip consumes, and the closing constraints' orientation.
#include <gtest/gtest.h>

#include <vector>

#include "holvex/v1/circuit/lumra_air.hpp"
#include "holvex/v1/circuit/tests/v1_chip_support.hpp"

namespace holvex::v1::circuit {
namespace {

using namespace test_support;

TEST(V1Air, EmitsTheStatedNumberOfConstraintsOfDegreeAtMostThree) {
    DegreeEvaluator ev;
    const std::vector<Deg> row(lumra_layout::COLUMNS, Deg{1});
    const std::vector<Deg> pi(lumra_layout::PUBLIC_INPUTS, Deg{1});
    const auto frame = vindra::evaluation_frame::StarkFrame<Deg, Deg, lumra_layout::COLUMNS,
                                                            lumra_layout::PUBLIC_INPUTS>::from_values(row, row, pi);
    lumra_air::eval_constraints(frame, ev);
    EXPECT_EQ(ev.count, 1437u);
    EXPECT_EQ(ev.max_degree, 3);

    // The per-chip counts of the layout.
    EXPECT_EQ(chip::blake3::constraints::TOTAL_CONSTRAINTS, 1262u);
    EXPECT_EQ(chip::control_and_matid_packed::ControlAndMatIDPackedChip::CONSTRAINTS, 31u);
    EXPECT_EQ(chip::jackpot::constraints::CONSTRAINTS, 72u);
    EXPECT_EQ(chip::matmul::constraints::CONSTRAINTS, 23u);
}

TEST(V1Air, ClosingConstraintsComparePublicHashWithOutputWords) {
    // A zero row with only out_hash_a set: the last 24 values are the closing
    // constraints, public input minus output word.
    std::vector<TraceRow> rows(2, TraceRow{});
    PublicInputs pi{};
    for (std::size_t i = 0; i < pi.size(); ++i) pi[i] = F(100 + i);
    rows[0][16] = F(1);
    auto ev = recorder_for_row(1, 4);
    const auto frame = Frame::from_values(std::span<const F>(rows[0]), std::span<const F>(rows[1]), pi);
    lumra_air::eval_constraints(frame, ev);
    ASSERT_EQ(ev.values.size(), 1437u);
    const auto closing = std::span<const F>(ev.values).last(24);
    // The output words of a zero row are those of the zero state's xor.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(closing[i], pi[16 + i]) << i;
    for (std::size_t i = 8; i < 24; ++i) EXPECT_TRUE(closing[i].is_zero()) << i;
}

}  // namespace
}  // namespace holvex::v1::circuit
