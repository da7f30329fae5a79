// The version-1 jackpot chip on a small trace: the row program's fold of two
// output blocks, filled by the filler, satisfies the chip's 72 constraints,
// ends on the native transcript, and single-cell changes are caught.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "holvex/v1/circuit/chip/control_and_matid_packed.hpp"
#include "holvex/v1/circuit/chip/jackpot/constraints.hpp"
#include "holvex/v1/circuit/chip/jackpot/trace.hpp"
#include "holvex/v1/circuit/lumra_preprocessed_columns.hpp"
#include "holvex/v1/circuit/tests/v1_chip_support.hpp"
#include "holvex/v1/circuit/utils/trace_utils.hpp"

namespace holvex::v1::circuit {
namespace {

using namespace test_support;

void eval_jackpot(Recorder& ev, const Frame& frame) {
    const auto local = std::span<const F>(frame.get_local_values());
    utils::row_view::RowView<const F> ctl_view(local, 26);
    const auto ctl = chip::jackpot::JackpotControlFields<F>::consume_fields(ctl_view);
    utils::row_view::RowView<const F> view(local, chip::jackpot::constraints::FIRST_COLUMN);
    chip::jackpot::constraints::eval_constraints(ev, frame, view, ctl, local.subspan(1274, 4));
    EXPECT_EQ(view.pos(), chip::jackpot::constraints::END_COLUMN);
    EXPECT_EQ(ev.values.size(), chip::jackpot::constraints::CONSTRAINTS);
}

// With k = 64 and rank = 16 there are 64 / 16 = 4 slices, and w = 4 gives two output blocks, so
// the fold has 4 * 2 = 8 segment ends.
TEST(V1JackpotChip, FoldOfTwoBlocksSatisfiesTheConstraints) {
    api::proof_utils::CompiledPublicParams params;
    params.k = 64;
    params.rank = 16;
    params.h = 2;
    params.w = 4;
    const auto parts = lumra_program::structure_matmul_in_stark(params);
    ASSERT_TRUE(parts.has_value());
    auto logic = parts->second;
    const std::size_t used = logic.size();
    // Eight default rows follow the fold, so the constraints are also checked across the
    // transition into padding.
    logic.resize(used + 8);  // default rows after the fold

    std::mt19937_64 rng(9);
    std::vector<TraceRow> rows(logic.size(), TraceRow{});
    std::array<std::uint32_t, 4> x{};  // per slice: XOR over blocks
    std::size_t end = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        lumra_program::RowLogic row_logic;
        row_logic.jackpot = logic[r];
        rows[r][11] = F(lumra_preprocess::control_word(row_logic, 0));
        utils::row_view::RowView<F> writer(std::span<F>(rows[r]), 11);
        chip::control_and_matid_packed::ControlAndMatIDPackedChip::fill_row_trace(r, writer);
        // Every row gets random accumulators, but only segment-end rows feed the native XOR; in
        // block-major order the end counter modulo 4 is the slice.
        for (std::size_t j = 0; j < 4; ++j) {
            const auto v = static_cast<std::int32_t>(rng());
            rows[r][1274 + j] = utils::trace_utils::from_signed(v);
            if (logic[r].segment_end) x[end % 4] ^= static_cast<std::uint32_t>(v);
        }
        if (logic[r].segment_end) ++end;
    }
    ASSERT_EQ(end, 8u);
    chip::jackpot::trace::fill_cumsum_buffer_xor_jackpot(std::span<TraceRow>(rows), logic);

    std::array<std::uint32_t, 16> native{};
    // With four slices each word is folded once from zero, and rotl(0, 13) = 0, so native[s] =
    // x[s] and words 4..15 stay zero.
    for (std::size_t s = 0; s < 4; ++s) native[s] = std::rotl(native[s], 13) ^ x[s];
    // The fold's result is read on the last used row, before the padding rows.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(rows[used - 1][1282 + i].canonical(), native[i]) << i;

    const PublicInputs pi{};
    std::size_t failing = 0;
    ASSERT_EQ(first_nonzero(std::span<const TraceRow>(rows), pi, eval_jackpot, &failing), -1) << failing;

    struct Case {
        const char* what;
        std::size_t row;
        std::size_t col;
    };
    // The changes hit a buffer cell, a buffer cell on a segment end, a folded word, a word the
    // fold does not touch, a running-word bit and the xor control flag on a load row.
    const Case cases[] = {{"buffer", 3, 1278},        {"buffer on a segment end", 4, 1281}, {"word", 6, 1282},
                          {"untouched word", 6, 1290}, {"running-word bit", 7, 1300},        {"xor flag on a load row", 5, 27}};
    for (const auto& c : cases) {
        auto bad = rows;
        bad[c.row][c.col] += F::one();
        EXPECT_NE(first_nonzero(std::span<const TraceRow>(bad), pi, eval_jackpot), -1) << c.what;
    }
}

}  // namespace
}  // namespace holvex::v1::circuit
