// The jackpot fold as the row program lays it out and the shared filler runs
// it, against the native fold: J[(s - 1) & 15] = rotl(J, 13) ^ X_s, X_s the
// XOR of every block's four accumulators after slice s. Block-major order
// with the rotation bookkeeping must give the same words for every slice
// count, including those where extra rotate rows appear.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "holvex/circuit/chip/jackpot/trace_core.hpp"
#include "holvex/v1/circuit/lumra_program.hpp"

namespace holvex::v1::circuit {
namespace {

using F = trovek::field::GoldilocksField;
using Row = std::array<F, 56>;
constexpr holvex::circuit::chip::jackpot::trace_core::Columns NARROW = {.acc = 0, .buffer = 4, .words = 8, .bits = 24};

std::array<std::uint32_t, 16> fold_through_rows(std::uint64_t slices, std::uint64_t blocks, std::mt19937_64& rng,
                                                std::array<std::uint32_t, 16>& native) {
    api::proof_utils::CompiledPublicParams params;
    params.rank = 16;
    params.k = 16 * slices;
    params.h = 2;
    params.w = 2 * blocks;
    auto parts = lumra_program::structure_matmul_in_stark(params);
    EXPECT_TRUE(parts.has_value());
    const auto& logic = parts->second;

    // Random accumulators per (block, slice), written on the segment ends in
    // block-major order; the native fold sees their XOR over blocks.
    std::vector<Row> rows(logic.size(), Row{});
    std::vector<std::uint32_t> x(slices, 0);
    std::size_t end = 0;
    for (std::size_t r = 0; r < logic.size(); ++r) {
        if (!logic[r].segment_end) continue;
        const std::uint64_t s = end % slices;
        std::uint32_t mix = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const auto v = static_cast<std::int32_t>(rng());
            rows[r][j] = holvex::circuit::utils::trace_utils::from_signed(v);
            mix ^= static_cast<std::uint32_t>(v);
        }
        x[s] ^= mix;
        ++end;
    }
    EXPECT_EQ(end, slices * blocks);
    native = {};
    for (std::uint64_t s = 0; s < slices; ++s) native[s & 15] = std::rotl(native[s & 15], 13) ^ x[s];

    std::vector<holvex::circuit::chip::jackpot::logic::JackpotLogic> steps(logic.size());
    for (std::size_t r = 0; r < logic.size(); ++r) {
        steps[r] = {logic[r].word_index, static_cast<holvex::circuit::chip::jackpot::logic::JackpotOp>(logic[r].step),
                    logic[r].word_form, logic[r].segment_end};
    }
    holvex::circuit::chip::jackpot::trace_core::fill(std::span<Row>(rows), std::span(std::as_const(steps)), NARROW);
    std::array<std::uint32_t, 16> out{};
    for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<std::uint32_t>(rows.back()[NARROW.words + i].canonical());
    return out;
}

TEST(V1FoldModel, RowProgramFoldEqualsNativeFold) {
    std::mt19937_64 rng(2024);
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t s = 1; s <= 79; ++s) lengths.push_back(s);
    for (std::uint64_t s = 511; s <= 600; ++s) lengths.push_back(s);
    for (const std::uint64_t s : lengths) {
        for (std::uint64_t blocks = 1; blocks <= 5; ++blocks) {
            std::array<std::uint32_t, 16> native{};
            const auto circuit = fold_through_rows(s, blocks, rng, native);
            ASSERT_EQ(circuit, native) << "slices " << s << " blocks " << blocks;
        }
    }
}

}  // namespace
}  // namespace holvex::v1::circuit
