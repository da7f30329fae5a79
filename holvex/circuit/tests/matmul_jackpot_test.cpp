/*
 * Exercises the matmul jackpot pieces: check_tile on five small tiles, single-cell and flag
 * changes that eval_matmul_jackpot must turn into a nonzero entry, fill_row_trace on reset and
 * partial-read rows, and bits_to_u32 with rotations.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "holvex/circuit/tests/tile_rows.hpp"
#include "platform/panic.hpp"

namespace {

using namespace holvex::circuit;
using namespace holvex::circuit::test_support;

TEST(MatmulJackpot, FoldAgreesThreeWaysOnSmallTiles) {
    check_tile(0, 2, 2, 64, 1);
    check_tile(1, 2, 2, 64, 2);
    check_tile(17, 4, 2, 64, 3);
    check_tile(2, 2, 4, 128, 4);
    check_tile(3, 2, 2, 96, 5);
}

TEST(MatmulJackpot, SingleCellMutationsAreCaught) {
    const Tile base(2 * 64 + 16, 2, 4, 64, 9);
    struct Case {
        const char* what;
        std::size_t row, col;
    };
    // Rows 0..9 hold block 0's two chunks; 10..19 block 1's.
    const std::vector<Case> cases = {
        {"address limb", 3, 1195},  {"address", 3, 1199},       {"packed operand", 2, 1203},
        {"operand value", 2, 1210}, {"operand 2 value", 2, 1270}, {"accumulator", 2, 1281},
        {"buffer", 6, 1285},        {"transcript word", 5, 1288}, {"other word", 5, 1300},
        {"working value bit", 3, 1310}, {"end-row buffer", 4, 1284},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh copy of the base rows, so one change can neither mask nor
        // trigger another case's failure.
        auto rows = base.rows;
        rows[c.row][c.col] += F(1);
        EXPECT_NE(first_nonzero(eval_matmul_jackpot(rows)), -1) << c.what;
    }
    // Flags: a reset on the next row zeroes the accumulators; a changed
    // word code or rotation breaks the fold.
    for (const std::size_t col : {12, 13, 28, 31, 34, 35}) {
        auto rows = base.rows;
        // F(1) - x flips a 0/1 flag: 0 becomes 1 and 1 becomes 0.
        rows[3][col] = F(1) - rows[3][col];
        EXPECT_NE(first_nonzero(eval_matmul_jackpot(rows)), -1) << col;
    }
}

TEST(MatmulJackpot, FillerEdgeCases) {
    // A reset row with all-64 times all--64 operands: -65536.
    Tile t(16, 2, 2, 16, 1);
    for (auto* m : {&t.strips.a, &t.strips.bt}) {
        // Each product is 64 × −64 = −4096, and sixteen of them give the expected −65536.
        for (auto& r : *m) std::fill(r.begin(), r.end(), m == &t.strips.a ? 64 : -64);
    }
    // Zeroing the noise leaves the strips as the only source of the accumulated value.
    for (auto* m : {&t.noise.a, &t.noise.bt}) {
        for (auto& r : *m) std::fill(r.begin(), r.end(), 0);
    }
    TraceRow row{};
    // The packed word holds 3 in its low bits and 5 shifted up to bit 26.
    row[1193] = F(3 + (std::uint64_t{5} << 26));
    const std::vector<MatmulLogic> recs = {{{0, 0, 0}, {0, 0, 1}, true}, {{0, 0, 0}, MatmulOperand{}, false},
                                           MatmulLogic{}};
    // Starting the accumulators at 7 shows that the reset row ignores the earlier state.
    chip::matmul::trace::Accumulators state{7, 7, 7, 7};
    RowView<F> view(std::span<F>(row), 1193);
    chip::matmul::trace::fill_row_trace(t.strips, t.noise, state, recs, 0, view);
    EXPECT_EQ(row[1280], from_signed(-65536));
    EXPECT_EQ((std::vector<F>(row.begin() + 1194, row.begin() + 1200)),
              (std::vector<F>{F(3), F(0), F(5), F(0), F(3), F(5)}));
    // An lhs read without rhs adds products with zero; no read at all keeps them.
    for (std::size_t r = 1; r < 3; ++r) {
        RowView<F> v(std::span<F>(row), 1193);
        chip::matmul::trace::fill_row_trace(t.strips, t.noise, state, recs, r, v);
        EXPECT_EQ(row[1280], from_signed(-65536));
        EXPECT_EQ(row[1250], F(0));
    }
    // Row index 3 is past the three records, so the call is expected to panic.
    EXPECT_THROW(chip::matmul::trace::fill_row_trace(t.strips, t.noise, state, recs, 3, view), platform::Panic);
}

TEST(JackpotConstraints, BitsToU32Rotations) {
    RecordingEvaluator<F> ev(F(1), F(0), F(1));
    // Both the top bit and some low bits are set, so any rotation carries set bits across the
    // word's ends.
    const std::uint32_t x = 0x8000F00Du;
    std::array<F, 32> bits{};
    for (std::size_t i = 0; i < 32; ++i) bits[i] = F((x >> i) & 1);
    const std::span<const F> s(bits);
    EXPECT_EQ(chip::jackpot::constraints::bits_to_u32(ev, s, 32, 0), F(x));
    // Rotation 39 on 32 bits acts as a right rotation by 7, and 13 acts as a right rotation by 13,
    // which is a left rotation by 19: the amount is taken modulo the width.
    EXPECT_EQ(chip::jackpot::constraints::bits_to_u32(ev, s, 32, 39), F(std::rotr(x, 7)));
    EXPECT_EQ(chip::jackpot::constraints::bits_to_u32(ev, s, 32, 13), F(std::rotl(x, 19)));
    EXPECT_THROW(chip::jackpot::constraints::bits_to_u32(ev, s.first(4), 4, 5), platform::Panic);
}

}  // namespace
