// Test helper: the matmul and jackpot columns of small hash tiles, with the
// row layout of the row program, and the three-way fold check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "holvex/circuit/chip/jackpot/constraints.hpp"
#include "holvex/circuit/chip/jackpot/helper.hpp"
#include "holvex/circuit/chip/jackpot/logic.hpp"
#include "holvex/circuit/chip/jackpot/trace.hpp"
#include "holvex/circuit/chip/matmul/constraints.hpp"
#include "holvex/circuit/chip/matmul/trace.hpp"
#include "holvex/circuit/tests/chip_test_support.hpp"
#include "holvex/circuit/lumra_program.hpp"
#include "holvex/circuit/tile_fold.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "vindra/evaluation_frame.hpp"

namespace holvex::circuit::test_support {

using chip::jackpot::logic::JackpotLogic;
using chip::jackpot::logic::JackpotOp;
using chip::matmul::logic::MatmulLogic;
using chip::matmul::logic::MatmulOperand;
using MiningFrame = vindra::evaluation_frame::StarkFrame<F, F, NUM_COLUMNS, 48>;
using utils::trace_utils::from_signed;

using TileProgram = lumra_program::TileRows;

// The matmul and jackpot lists of the row program for a tile.
inline TileProgram tile_program(std::size_t k, std::size_t h, std::size_t w, std::size_t rank) {
    // On error this records a non-fatal failure and returns an empty program, which the Tile
    // constructor then pads to 8 default rows.
    auto p = lumra_program::structure_matmul_in_stark(k, h, w, rank);
    if (!p) ADD_FAILURE() << p.error().message();
    return p ? std::move(*p) : TileProgram{};
}

// Control columns 12, 13 and 28..41 of a row.
inline void write_controls(TraceRow& row, const MatmulLogic& mm, const JackpotLogic& jp) {
    // Columns 12 and 13 are 0/1 flags for the accumulator reset and for whether a left operand is
    // present.
    row[12] = F(mm.reset ? 1 : 0);
    row[13] = F(mm.lhs.present() ? 1 : 0);
    // Columns 28 to 30 one-hot the jackpot operation; any other op leaves all three at zero.
    row[28] = F(jp.op == JackpotOp::Start);
    row[29] = F(jp.op == JackpotOp::Xor);
    row[30] = F(jp.op == JackpotOp::Unrotate);
    // The store rotation is encoded as a pair (i, j); columns 31 and 32 mark whether 0 or 1 occurs
    // in that pair.
    const auto rot = utils::trace_utils::triangular_code(jp.store_rotation);
    row[31] = F(rot.i == 0 || rot.j == 0);
    row[32] = F(rot.i == 1 || rot.j == 1);
    row[33] = F(jp.is_end);
    // The code index is offset by 16 for every op except Start, so Start and the other ops on the
    // same word get different codes.
    const auto code = utils::trace_utils::triangular_code(jp.word + (jp.op == JackpotOp::Start ? 0 : 16));
    // Columns 34 to 41 set the bits for code.i and code.j; when i equals j only one bit is set.
    for (std::size_t b = 0; b < 8; ++b) row[34 + b] = F(b == code.i || b == code.j);
}

struct Tile {
    std::size_t k, h, w, rank;
    lumra_noise::MMSlice strips, noise;
    TileProgram program;
    std::vector<TraceRow> rows;

    Tile(std::size_t k_, std::size_t h_, std::size_t w_, std::size_t rank_, std::uint64_t seed)
        : k(k_), h(h_), w(w_), rank(rank_) {
        std::mt19937_64 rng(seed);
        auto rows_of = [&](std::size_t count, int lo, int hi) {
            std::vector<lumra_noise::Row> out(count, lumra_noise::Row(k));
            for (auto& r : out) {
                // rng() % (hi - lo + 1) picks one of 129 values for strips and one of 127 for
                // noise.
                for (auto& v : r) v = static_cast<std::int8_t>(lo + static_cast<int>(rng() % (hi - lo + 1)));
            }
            return out;
        };
        // Strips lie in [-64, 64] and noise in [-63, 63], so their sum stays within [-127, 127]
        // and never reaches -128.
        strips.a = rows_of(h, -64, 64);
        strips.bt = rows_of(w, -64, 64);
        noise.a = rows_of(h, -63, 63);
        noise.bt = rows_of(w, -63, 63);
        program = tile_program(k, h, w, rank);
        // The row count is a power of two and at least 8: 13 program rows give 16; the extra
        // entries are default-constructed.
        const std::size_t len = std::max<std::size_t>(program.matmul.size(), 8);
        const std::size_t n = std::bit_ceil(len);
        program.matmul.resize(n);
        program.jackpot.resize(n);
        rows = zero_trace(n);
        // The accumulator state carries from row to row, so rows must be filled in order.
        chip::matmul::trace::Accumulators state{};
        for (std::size_t r = 0; r < n; ++r) {
            write_controls(rows[r], program.matmul[r], program.jackpot[r]);
            // A random value below 2^52 is placed at column 1193, where the matmul view starts.
            rows[r][1193] = F((rng() >> 12) & ((std::uint64_t{1} << 52) - 1));
            RowView<F> view(std::span<F>(rows[r]), 1193);
            chip::matmul::trace::fill_row_trace(strips, noise, state, program.matmul, r, view);
            // The matmul columns must take exactly 1193 to 1283, 91 columns per row.
            EXPECT_EQ(view.pos(), 1284u);
        }
        // The jackpot pass runs over all rows at once, after every row's matmul columns are
        // filled.
        chip::jackpot::trace::fill_cumsum_buffer_xor_jackpot(std::span<TraceRow>(rows), program.jackpot);
    }

    std::array<std::uint32_t, 16> trace_words() const {
        std::array<std::uint32_t, 16> out{};
        // The transcript is read from the last row, columns 1288 to 1303, each canonical value
        // truncated to 32 bits.
        for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<std::uint32_t>(rows.back()[1288 + i].canonical());
        return out;
    }
};

// Matmul then jackpot constraints of every row; the matmul chip's
// accumulators feed the jackpot constraints as in the AIR.
inline std::vector<RowResult> eval_matmul_jackpot(const std::vector<TraceRow>& rows, std::size_t* matmul_count = nullptr) {
    // 48 zero public inputs, matching the frame type's template argument.
    static const std::vector<F> pi(48);
    return evaluate_rows(rows, [&](RecordingEvaluator<F>& ev, RowView<const F>& view, std::span<const F> next,
                                   std::size_t) {
        const auto frame = MiningFrame::from_values(view.row(), next, pi);
        // Matmul constraints read columns 1193 to 1283, and the jackpot constraints continue to
        // 1335; the jackpot controls are read on their own from column 28.
        view.set_pos(1193);
        const auto acc = chip::matmul::constraints::eval_constraints(ev, frame, view);
        // Counts only the matmul constraints; each row overwrites it, so the last row's count
        // remains.
        if (matmul_count) *matmul_count = ev.values.size();
        EXPECT_EQ(view.pos(), 1284u);
        RowView<const F> ctl_view(view.row(), 28);
        const auto ctl = chip::jackpot::logic::JackpotControlFields<F>::consume_fields(ctl_view);
        // The accumulators returned by the matmul constraints are passed to the jackpot
        // constraints as in the AIR.
        chip::jackpot::constraints::eval_constraints(ev, frame, view, std::span<const F>(acc), ctl);
        EXPECT_EQ(view.pos(), 1336u);
    });
}

// Each int8 is converted to uint8 by value, so -1 becomes 255.
inline std::vector<std::vector<std::uint8_t>> as_bytes(const std::vector<lumra_noise::Row>& rows) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& r : rows) out.emplace_back(r.begin(), r.end());
    return out;
}

inline tile_fold::Transcript reference_fold(const Tile& t) {
    std::vector<std::vector<std::int8_t>> a, b;
    for (std::size_t i = 0; i < t.h; ++i) {
        a.emplace_back(t.k);
        // The int8 casts are exact because strip plus noise lies in [-127, 127].
        for (std::size_t q = 0; q < t.k; ++q) a.back()[q] = static_cast<std::int8_t>(t.strips.a[i][q] + t.noise.a[i][q]);
    }
    for (std::size_t j = 0; j < t.w; ++j) {
        b.emplace_back(t.k);
        for (std::size_t q = 0; q < t.k; ++q) b.back()[q] = static_cast<std::int8_t>(t.strips.bt[j][q] + t.noise.bt[j][q]);
    }
    std::vector<const std::int8_t*> ap, bp;
    for (const auto& r : a) ap.push_back(r.data());
    for (const auto& r : b) bp.push_back(r.data());
    return tile_fold::fold_tile_reference(std::span<const std::int8_t* const>(ap),
                                          std::span<const std::int8_t* const>(bp), t.k, t.rank);
}

// The fold three ways: the jackpot chip's trace words, the native transcript
// and the miner's tile fold; and every matmul and jackpot constraint holds.
inline void check_tile(std::size_t chunks, std::size_t h, std::size_t w, std::size_t rank, std::uint64_t seed) {
    SCOPED_TRACE(testing::Message() << "chunks " << chunks << " h " << h << " w " << w << " rank " << rank);
    // chunks = 3 and rank = 8 give k = 24 + 16 = 40, which the fold splits into 5 whole chunks;
    // chunks = 0 gives k = 16.
    const std::size_t k = std::max<std::size_t>(chunks * rank, 16) + (chunks > 0 ? 16 : 0);
    const Tile t(k, h, w, rank, seed);
    const auto native = chip::jackpot::helper::compute_jackpot(t.k, t.h, t.w, t.rank, as_bytes(t.strips.a),
                                                                as_bytes(t.strips.bt), t.noise);
    EXPECT_EQ(t.trace_words(), native);
    EXPECT_EQ(reference_fold(t), native);
    std::size_t matmul_count = 0;
    const auto results = eval_matmul_jackpot(t.rows, &matmul_count);
    std::size_t row = 0;
    // first_nonzero returns -1 when every constraint value is zero, and otherwise sets row to the
    // first failing row.
    EXPECT_EQ(first_nonzero(results, &row), -1) << "row " << row;
    EXPECT_EQ(matmul_count, chip::matmul::constraints::CONSTRAINTS);
    // Row 0's results hold the matmul values followed by the jackpot values.
    EXPECT_EQ(results[0].values.size(), chip::matmul::constraints::CONSTRAINTS + chip::jackpot::constraints::CONSTRAINTS);
    EXPECT_EQ(chip::jackpot::constraints::CONSTRAINTS, 72u);
}

}  // namespace holvex::circuit::test_support
