// The version-1 AIR: its constraint count and degree, the column runs each
// chip consumes, and the closing constraints' orientation.
#include <gtest/gtest.h>

#include <vector>

#include "holvex/v1/circuit/lumra_air.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"
#include "vindra/stark.hpp"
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

TEST(V1Stark, LookupShapeAndOpeningBatches) {
    const lumra_stark::LumraStark stark;
    const auto lookups = stark.lookups();
    ASSERT_EQ(lookups.size(), 15u);
    const std::size_t looking[15] = {8, 6, 16, 64, 8, 8, 8, 1, 1, 1, 1, 1, 1, 1, 1};
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(lookups[i].columns.size(), looking[i]) << i;
    EXPECT_EQ(vindra::stark::num_lookup_helper_columns(stark, 3), 246u);
    EXPECT_EQ(vindra::stark::num_lookup_helper_columns(stark, 1), 82u);

    vindra::config::StarkConfig cfg;
    cfg.num_challenges = 3;
    const auto instance = vindra::stark::fri_instance(stark, trovek::field::QuadraticExtension(F(5)), F(7), 0, 0, cfg);
    ASSERT_EQ(instance.oracles.size(), 3u);
    EXPECT_EQ(instance.oracles[0].num_polys, 1330u);
    EXPECT_EQ(instance.oracles[1].num_polys, 246u);
    EXPECT_EQ(instance.oracles[2].num_polys, 6u);
    ASSERT_EQ(instance.batches.size(), 2u);
    EXPECT_EQ(instance.batches[0].polynomials.size(), 1582u);
    EXPECT_EQ(instance.batches[1].polynomials.size(), 1576u);

    // The RAM-A key: pack + 2^32 (address + offset).
    const auto col = lumra_stark::indexed_column(1194, 1192, std::uint64_t{1} << 32, 3);
    std::vector<F> row(lumra_layout::COLUMNS, F::zero());
    row[1194] = F(10);
    row[1192] = F(4);
    EXPECT_EQ(col.eval<F>(row), F(10) + F(std::uint64_t{1} << 32) * F(7));
}

}  // namespace
}  // namespace holvex::v1::circuit
