// compute_jackpot against the fold definition, for strips within the signal
// range (fast kernel) and outside it (int16 reference).
#include "holvex/circuit/chip/jackpot/helper.hpp"

#include <random>

#include <gtest/gtest.h>

#include "platform/panic.hpp"

namespace holvex::circuit::chip::jackpot::helper {
namespace {

TEST(ComputeJackpot, MatchesTheDefinition) {
    std::mt19937 rng(9);
    // Runs the whole check once per lower bound of the strip values.
    const std::size_t h = 4, w = 6, k = 300, rank = 32;  // 9 chunks, 12 trailing positions unused
    for (int lo : {-64, -128}) {
        std::uniform_int_distribution<int> value(lo, 64), noise(-63, 63);
        // The strips hold only the k - k % rank = 288 chunked positions, while the noise rows
        // below hold all 300.
        std::vector<std::vector<std::uint8_t>> s_a(h, std::vector<std::uint8_t>(k - k % rank)),
            s_b(w, std::vector<std::uint8_t>(k - k % rank));
        lumra_noise::MMSlice n;
        n.a.assign(h, lumra_noise::Row(k));
        n.bt.assign(w, lumra_noise::Row(k));
        for (auto* m : {&s_a, &s_b})
            for (auto& row : *m)
                for (auto& v : row) v = static_cast<std::uint8_t>(value(rng));
        for (auto* m : {&n.a, &n.bt})
            for (auto& row : *m)
                for (auto& v : row) v = static_cast<std::int8_t>(noise(rng));
        tile_fold::Transcript expected{};
        std::vector<std::int64_t> acc(h * w, 0);
        // Chunks are numbered from 1, and that number is what fold_word receives.
        for (std::size_t c = 1; c <= k / rank; ++c) {
            // The accumulators run over all chunks so far, and x XORs every one of them after
            // chunk c is added.
            std::uint32_t x = 0;
            for (std::size_t i = 0; i < h; ++i)
                for (std::size_t j = 0; j < w; ++j) {
                    for (std::size_t q = (c - 1) * rank; q < c * rank; ++q) {
                        acc[i * w + j] += (static_cast<std::int8_t>(s_a[i][q]) + n.a[i][q]) *
                                          (static_cast<std::int8_t>(s_b[j][q]) + n.bt[j][q]);
                    }
                    // The cast keeps the low 32 bits in two's complement, so an accumulator of -1
                    // contributes 0xFFFFFFFF.
                    x ^= static_cast<std::uint32_t>(acc[i * w + j]);
                }
            tile_fold::fold_word(expected, c, x);
        }
        EXPECT_EQ(compute_jackpot(k, h, w, rank, s_a, s_b, n), expected) << lo;
        // k < rank: nothing is folded.
        EXPECT_EQ(compute_jackpot(16, h, w, rank, s_a, s_b, n), tile_fold::Transcript{});
        // Fewer strips than the tile needs is an internal failure.
        EXPECT_THROW(compute_jackpot(k, h + 1, w, rank, s_a, s_b, n), platform::Panic);
    }
}

}  // namespace
}  // namespace holvex::circuit::chip::jackpot::helper
