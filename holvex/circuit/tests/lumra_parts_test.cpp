// Pieces of the mining STARK on hand-made inputs: table columns, lookup
// multiplicities, the row program's schedule, preprocessed padding rows and
// the AIR driver's public-input bindings.
#include <gtest/gtest.h>

#include "holvex/circuit/lumra_air.hpp"
#include "holvex/circuit/lumra_preprocess.hpp"
#include "holvex/circuit/lumra_program.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/circuit/tests/chip_test_support.hpp"
#include "vindra/evaluation_frame.hpp"

namespace holvex::circuit {
namespace {

using chip::jackpot::logic::JackpotOp;
using lumra_program::RowLogic;
using test_support::F;
using test_support::NUM_COLUMNS;
using test_support::TraceRow;
using vindra::lookup::Column;
using vindra::lookup::Filter;
using vindra::lookup::Lookup;

// Looked-up values absent from the table count nowhere, rows with filter 0
// are skipped, and a repeated table value collects its counts on its last row.
TEST(LumraTrace, FrequenciesCountIntoTheLastMatchingTableRow) {
    std::vector<TraceRow> rows(8, TraceRow{});
    const std::uint64_t table[8] = {5, 6, 7, 7, 9, 9, 9, 1};
    const std::uint64_t looked[8] = {7, 9, 9, 100, 5, 7, 1, 1};
    const std::uint64_t filter[8] = {1, 1, 0, 1, 1, 1, 2, 1};
    for (std::size_t r = 0; r < 8; ++r) {
        rows[r][0] = F(table[r]);
        rows[r][2] = F(looked[r]);
        rows[r][3] = F(filter[r]);
    }
    const std::vector<Lookup> lookups = {
        Lookup{{Column::single(2)}, Column::single(0), Column::single(1), {Filter::new_simple(Column::single(3))}}};
    lumra_trace::fill_lookup_table_frequencies(std::span<TraceRow>(rows), lookups);
    std::vector<std::uint64_t> got;
    for (const auto& r : rows) got.push_back(r[1].canonical());
    EXPECT_EQ(got, (std::vector<std::uint64_t>{1, 0, 0, 2, 0, 0, 1, 1}));
}

TEST(LumraProgram, ScheduleOfChunksAndFolds) {
    using lumra_program::structure_matmul_in_stark;
    // rank 64, f <= 16: five rows per chunk, no unrotate, last Xor keeps
    // store_rotation 1 in every block but the last.
    const auto a = *structure_matmul_in_stark(3 * 64, 2, 4, 64);
    ASSERT_EQ(a.matmul.size(), 2u * 3 * 5);
    for (std::size_t r = 0; r < a.jackpot.size(); ++r) {
        EXPECT_NE(a.jackpot[r].op, JackpotOp::Unrotate);
        if (r % 5 == 4) {
            EXPECT_EQ(a.jackpot[r].store_rotation, r < 15 ? 1 : 0) << r;
            EXPECT_TRUE(a.jackpot[r].is_end);
        }
        EXPECT_EQ(a.matmul[r].lhs.present(), r % 5 != 4);
    }
    // rank 128: eight matmul rows, three jackpot defaults then the fold.
    const auto b = *structure_matmul_in_stark(2 * 128, 2, 2, 128);
    ASSERT_EQ(b.matmul.size(), 16u);
    for (std::size_t r = 0; r < 8; ++r) EXPECT_TRUE(b.matmul[r].lhs.present());
    for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(b.jackpot[r], lumra_program::JackpotLogic{});
    EXPECT_EQ(b.jackpot[3].op, JackpotOp::Start);
    for (std::size_t r = 4; r < 8; ++r) EXPECT_EQ(b.jackpot[r].op, JackpotOp::Xor);
    EXPECT_TRUE(b.jackpot[7].is_end);
    // f = 32 (two folds per word): store_rotation 2 on the closing Xor of
    // every block but the last, no unrotate.
    const auto c = *structure_matmul_in_stark(32 * 16, 2, 4, 16);
    std::size_t twos = 0;
    for (const auto& j : c.jackpot) {
        EXPECT_NE(j.op, JackpotOp::Unrotate);
        twos += j.store_rotation == 2;
    }
    EXPECT_EQ(twos, 16u);
    // k below the rank: no tile rows.
    EXPECT_TRUE(structure_matmul_in_stark(16, 2, 2, 64)->matmul.empty());
}

TEST(LumraProgram, JackpotCompression) {
    const auto rows = lumra_program::structure_jackpot_blake();
    for (std::size_t r = 0; r < 8; ++r) {
        EXPECT_EQ(rows[r].round, r + 1);
        EXPECT_EQ(rows[r].has_tweak, r == 0 ? 1u : 0u);
        EXPECT_EQ(rows[r].tweak.flags, 27u);
        EXPECT_EQ(rows[r].tweak.block_len, 64u);
        EXPECT_EQ(rows[r].is_jackpot_hash, r == 7 ? 1 : 0);
        EXPECT_EQ(rows[r].use_jackpot_key, r == 0 ? 1 : 0);
    }
}

TEST(LumraPreprocess, MatrixWordIds) {
    // A strip 1 byte 8 -> 3; B^T strip 0 byte 0 -> h * W.
    EXPECT_EQ(lumra_preprocess::matrix_word_id(1, 8, false, 32, 4), 3u);
    EXPECT_EQ(lumra_preprocess::matrix_word_id(0, 0, true, 32, 4), 4u * 32);
    EXPECT_EQ(lumra_preprocess::matrix_word_id(3, 16, false, 32, 4), 1u + 4 + 32 * 2);
}

// The table columns written for every row.
TEST(LumraTrace, TableColumnsAtTheirEdges) {
    struct Edge {
        std::size_t row;
        std::uint64_t c0, c2, c9;
        std::int64_t c4, c6, c8;
    };
    const Edge edges[] = {
        {0, 0, 0, 0, -64, -128, -32640},
        {127, 127, 127, 0, 63, -1, -1 * 257 + 256},
        {128, 128, 128, 1, 64, 0, 0},
        {255, 255, 255, 1, 64, 127, 32639},
        {300, 255, 300, 1, 64, 127, 32639},
        {8191, 255, 8191, 1, 64, 127, 32639},
        {8199, 255, 8191, 1, 64, 127, 32639},
    };
    for (const auto& e : edges) {
        TraceRow row{};
        lumra_trace::write_table_columns(row, e.row);
        EXPECT_EQ(row[0], F(e.c0)) << e.row;
        EXPECT_EQ(row[2], F(e.c2)) << e.row;
        EXPECT_EQ(row[9], F(e.c9)) << e.row;
        EXPECT_EQ(row[4], utils::trace_utils::from_signed(e.c4)) << e.row;
        EXPECT_EQ(row[6], utils::trace_utils::from_signed(e.c6)) << e.row;
        EXPECT_EQ(row[8], utils::trace_utils::from_signed(e.c8)) << e.row;
    }
}

// Public inputs 16..47 count only where their flag column is set, in the
// order hash A, hash B^T, jackpot hash, routing hash.
TEST(LumraAir, PublicInputBindingsFollowTheirFlags) {
    std::vector<F> local(NUM_COLUMNS), next(NUM_COLUMNS), pi(48);
    using Frame = vindra::evaluation_frame::StarkFrame<F, F, NUM_COLUMNS, 48>;
    const auto run = [&] {
        test_support::RecordingEvaluator<F> ev(F(0), F(0), F(1));
        const auto frame = Frame::from_values(local, next, pi);
        lumra_air::eval_constraints(lumra_air::Chips{}, frame, ev);
        return std::vector<F>(ev.values.end() - lumra_air::BINDINGS, ev.values.end());
    };
    const auto base = run();
    for (std::size_t p = 16; p < 48; ++p) pi[p] = F(p);
    EXPECT_EQ(run(), base);  // all flags off
    const std::pair<std::size_t, std::size_t> flags[] = {{16, 16}, {17, 24}, {19, 40}, {18, 32}};
    for (std::size_t block = 0; block < 4; ++block) {
        const auto [col, first] = flags[block];
        local[col] = F(1);
        const auto with = run();
        local[col] = F(0);
        for (std::size_t j = 0; j < 32; ++j) {
            EXPECT_EQ(with[j] != base[j], j / 8 == block) << block << " " << j;
        }
        (void)first;
    }
}

}  // namespace
}  // namespace holvex::circuit
