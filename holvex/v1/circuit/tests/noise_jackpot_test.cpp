// Version-1 tile noise and native jackpot transcript, each against an
// independent implementation written here from the rules (the noise on top
// of the BLAKE3 library itself).
#include <gtest/gtest.h>

#include <blake3.h>

#include <random>
#include <vector>

#include "holvex/v1/circuit/chip/jackpot/helper.hpp"
#include "holvex/v1/circuit/lumra_noise.hpp"
#include "platform/panic.hpp"

namespace holvex::v1::circuit {
namespace {

using api::proof_utils::Bytes32;
using api::proof_utils::CompiledPublicParams;

// Keyed BLAKE3 of one 64-byte message with a 32-byte output, called straight on the library so the
// reference shares no code with the generator under test.
Bytes32 keyed(const Bytes32& key, const std::array<std::uint8_t, 64>& msg) {
    blake3_hasher h;
    blake3_hasher_init_keyed(&h, key.data());
    blake3_hasher_update(&h, msg.data(), msg.size());
    Bytes32 out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

// Builds the 64-byte message: all zeros, a little-endian 4-byte counter at offset counter_at (0
// for the rank values, 4 for the column words), and the label's bytes from offset 32 up to its
// terminating zero. For example, counter 1 at offset 4 sets only byte 4 to 0x01 before the label.
std::array<std::uint8_t, 64> message(std::size_t counter_at, std::uint32_t counter, const char* label) {
    std::array<std::uint8_t, 64> msg{};
    for (std::size_t i = 0; i < 4; ++i) msg[counter_at + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    for (std::size_t i = 0; label[i] != 0; ++i) msg[32 + i] = static_cast<std::uint8_t>(label[i]);
    return msg;
}

// Noise row r of one side, straight from the generator's definition.
std::vector<std::int8_t> reference_noise_row(const char* label, const Bytes32& seed, std::uint64_t k, std::uint64_t rank,
                                             std::uint64_t r) {
    // Each u value is the low six bits of one stream byte minus 32, so it lies in [-32, 31]. Row r
    // reads bytes r * rank + i of the keyed stream, and block numbers start at counter 1. For
    // example, rank 32, r 5, i 0 gives byte 160, which is byte 0 of block counter 6.
    std::vector<int> u(rank);
    for (std::uint64_t i = 0; i < rank; ++i) {
        const std::uint64_t byte = r * rank + i;
        const Bytes32 block = keyed(seed, message(0, static_cast<std::uint32_t>(byte / 32 + 1), label));
        u[i] = (block[byte % 32] & 0x3F) - 32;
    }
    std::vector<std::int8_t> row(k);
    // Column j reads the j % 8-th little-endian 32-bit word of block j / 8 + 1. x masks with rank
    // - 1, and d = 1 + word * (rank - 1) / 2^32 lies in [1, rank - 1], so y differs from x. For
    // example, rank 32 and word 0x80000000 give x 0, d 1 + 15 = 16 and y 16. With u in [-32, 31],
    // each entry is in [-63, 63] and fits int8.
    for (std::uint64_t j = 0; j < k; ++j) {
        const Bytes32 block = keyed(seed, message(4, static_cast<std::uint32_t>(j / 8 + 1), label));
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4; ++i) word |= std::uint32_t{block[4 * (j % 8) + i]} << (8 * i);
        const std::uint64_t x = word & (rank - 1);
        const std::uint64_t d = 1 + ((std::uint64_t{word} * (rank - 1)) >> 32);
        const std::uint64_t y = x ^ d;
        row[j] = static_cast<std::int8_t>(u[x] - u[y]);
    }
    return row;
}

// Sets only the fields that the noise and jackpot code read here. h and w are the lengths of the
// two lists. Both seeds come from one mt19937 stream, first seed then second, using the low byte
// of each draw, so a given seed argument always gives the same tile.
CompiledPublicParams compiled_tile(std::uint64_t k, std::uint64_t rank, std::vector<std::uint64_t> rows,
                                   std::vector<std::uint64_t> cols, std::uint32_t seed) {
    CompiledPublicParams c;
    c.k = k;
    c.rank = rank;
    c.hot_rows = std::move(rows);
    c.hot_cols = std::move(cols);
    c.h = c.hot_rows.size();
    c.w = c.hot_cols.size();
    std::mt19937 rng(seed);
    for (auto& b : c.noise_seeds.first) b = static_cast<std::uint8_t>(rng());
    for (auto& b : c.noise_seeds.second) b = static_cast<std::uint8_t>(rng());
    return c;
}

TEST(V1NoiseTest, MatchesTheGeneratorDefinition) {
    // The hot rows are neither sorted nor contiguous. Row 1000's noise depends only on its offset
    // into the keyed stream, not on its position in the list.
    const auto c = compiled_tile(200, 32, {5, 6, 1000, 7}, {0, 3}, 11);
    const auto noise = lumra_noise::compute_noise(c);
    ASSERT_EQ(noise.a.size(), 4u);
    ASSERT_EQ(noise.bt.size(), 2u);
    EXPECT_TRUE(noise.routing.empty());
    // A side: "A_tensor" under d2; B side: "B_tensor" under d1; rows in list order.
    for (std::size_t i = 0; i < c.hot_rows.size(); ++i) {
        EXPECT_EQ(noise.a[i], reference_noise_row("A_tensor", c.noise_seeds.second, c.k, c.rank, c.hot_rows[i])) << i;
    }
    for (std::size_t j = 0; j < c.hot_cols.size(); ++j) {
        EXPECT_EQ(noise.bt[j], reference_noise_row("B_tensor", c.noise_seeds.first, c.k, c.rank, c.hot_cols[j])) << j;
    }
}

TEST(V1NoiseTest, EqualsTheCurrentUnsaltedNoise) {
    const auto c = compiled_tile(1024, 64, {8, 9, 10, 11}, {16, 17, 18, 19, 20, 21, 22, 23}, 3);
    std::array<std::uint8_t, 64> seeds;
    std::copy(c.noise_seeds.first.begin(), c.noise_seeds.first.end(), seeds.begin());
    std::copy(c.noise_seeds.second.begin(), c.noise_seeds.second.end(), seeds.begin() + 32);
    // The 64-byte seed buffer holds the first seed in bytes 0..31 and the second in bytes 32..63.
    // The older implementation takes the two seeds separately and size_t indices, so the hot lists
    // are converted first.
    const auto v1 = lumra_noise::compute_noise_for_indices(c.k, c.rank, seeds, c.hot_rows, c.hot_cols);
    const std::vector<std::size_t> rows(c.hot_rows.begin(), c.hot_rows.end()), cols(c.hot_cols.begin(), c.hot_cols.end());
    const auto current = holvex::circuit::lumra_noise::compute_noise_for_indices(
        c.k, c.rank, c.noise_seeds.first, c.noise_seeds.second, rows, cols);
    EXPECT_EQ(v1, current);
    EXPECT_EQ(v1, lumra_noise::compute_noise(c));
    // Swapping the two seeds changes both sides.
    auto swapped = c;
    std::swap(swapped.noise_seeds.first, swapped.noise_seeds.second);
    const auto other = lumra_noise::compute_noise(swapped);
    EXPECT_NE(other.a, v1.a);
    EXPECT_NE(other.bt, v1.bt);
}

// The fold written out directly: 32-bit wrapping sums of (a + e)(b + e).
std::array<std::uint32_t, 16> reference_jackpot(const CompiledPublicParams& c,
                                                const std::vector<std::vector<std::uint8_t>>& s_a,
                                                const std::vector<std::vector<std::uint8_t>>& s_b,
                                                const lumra_noise::MMSlice& noise) {
    // Each (r, q) pair keeps one 32-bit running sum that is never reset, so every slice XORs
    // cumulative dot products into x. Slice s covers t in [(s - 1) * rank, s * rank), and the loop
    // stops once s * rank exceeds k, so the last k mod rank bytes are never read. For example, k
    // 1088 with rank 32 gives 34 slices, and slices 1, 17 and 33 all fold into word 0.
    std::array<std::uint32_t, 16> j{};
    std::vector<std::uint32_t> acc(c.h * c.w, 0);
    for (std::uint64_t s = 1; s * c.rank <= c.k; ++s) {
        std::uint32_t x = 0;
        for (std::uint64_t r = 0; r < c.h; ++r) {
            for (std::uint64_t q = 0; q < c.w; ++q) {
                for (std::uint64_t t = (s - 1) * c.rank; t < s * c.rank; ++t) {
                    // Strip bytes are read as int8 and the noise is added, so a and b lie in
                    // [-191, 190]. Their product fits int32, and the unsigned accumulation gives
                    // the exact sum modulo 2^32.
                    const std::int32_t a = static_cast<std::int8_t>(s_a[r][t]) + noise.a[r][t];
                    const std::int32_t b = static_cast<std::int8_t>(s_b[q][t]) + noise.bt[q][t];
                    acc[r * c.w + q] += static_cast<std::uint32_t>(a * b);
                }
                x ^= acc[r * c.w + q];
            }
        }
        // Each slice rotates its word left by 13 and XORs in x, with word (s - 1) & 15. On a
        // word's first fold, the rotation of zero leaves exactly x.
        std::uint32_t& word = j[(s - 1) & 15];
        word = ((word << 13) | (word >> 19)) ^ x;
    }
    return j;
}

// Returns count strips of len bytes. Each byte is a uniform draw from [lo, hi] stored as its
// two's-complement byte, so [-128, 127] covers the whole int8 range.
std::vector<std::vector<std::uint8_t>> random_strips(std::size_t count, std::size_t len, int lo, int hi,
                                                     std::mt19937& rng) {
    std::uniform_int_distribution<int> dist(lo, hi);
    std::vector<std::vector<std::uint8_t>> out(count, std::vector<std::uint8_t>(len));
    for (auto& s : out)
        for (auto& v : s) v = static_cast<std::uint8_t>(static_cast<std::int8_t>(dist(rng)));
    return out;
}

TEST(V1JackpotTest, EqualsTheFoldWrittenOut) {
    std::mt19937 rng(5);
    struct Case {
        std::uint64_t k, rank, h, w;
        int lo, hi;
    };
    const std::vector<Case> cases = {
        {1024, 64, 4, 8, -64, 64},    // the verifier's range: fast kernel
        {1088, 32, 2, 2, -64, 64},    // 34 slices: words wrap around the 16
        {640, 32, 3, 5, -128, 127},   // noisy values beyond int8: exact 32-bit sums
        {96, 64, 2, 4, -64, 64},      // k mod rank unused
    };
    // Hot rows are 0..h-1 and hot columns start at 100, so the two noise sides use different
    // stream offsets. The tile seed is k, so each case gets its own seeds.
    for (const auto& tc : cases) {
        std::vector<std::uint64_t> rows(tc.h), cols(tc.w);
        std::iota(rows.begin(), rows.end(), 0);
        std::iota(cols.begin(), cols.end(), 100);
        const auto c = compiled_tile(tc.k, tc.rank, rows, cols, static_cast<std::uint32_t>(tc.k));
        const auto noise = lumra_noise::compute_noise(c);
        // Strips hold whole slices only: the 96 / 64 case gives 64 bytes, matching what both folds
        // read.
        const std::size_t used = tc.k / tc.rank * tc.rank;
        const auto s_a = random_strips(tc.h, used, tc.lo, tc.hi, rng);
        const auto s_b = random_strips(tc.w, used, tc.lo, tc.hi, rng);
        EXPECT_EQ(chip::jackpot::helper::compute_jackpot(c, s_a, s_b, noise), reference_jackpot(c, s_a, s_b, noise))
            << tc.k << "/" << tc.rank;
    }
}

TEST(V1JackpotTest, EdgeCases) {
    // rank larger than k: no slice, sixteen zero words.
    const auto wide = compiled_tile(64, 128, {0, 1}, {0, 1}, 1);
    // With rank 128 above k 64 the slice loop never runs, so the empty strips and empty noise rows
    // are never read.
    lumra_noise::MMSlice none{{{}, {}}, {{}, {}}, {}};
    EXPECT_EQ(chip::jackpot::helper::compute_jackpot(wide, std::vector<std::vector<std::uint8_t>>(2),
                                                     std::vector<std::vector<std::uint8_t>>(2), none),
              (std::array<std::uint32_t, 16>{}));

    // One slice whose single accumulator is -1: the word gets all 32 bits set.
    CompiledPublicParams one = compiled_tile(32, 32, {0}, {0}, 2);
    // With zero noise, a single -1 * 1 product makes the accumulator 0xFFFFFFFF. The first fold
    // rotates a zero word, so word 0 becomes exactly that value.
    lumra_noise::MMSlice zero{{std::vector<std::int8_t>(32, 0)}, {std::vector<std::int8_t>(32, 0)}, {}};
    std::vector<std::vector<std::uint8_t>> a(1, std::vector<std::uint8_t>(32, 0)), b = a;
    a[0][0] = 0xFF;  // -1
    b[0][0] = 1;
    const auto words = chip::jackpot::helper::compute_jackpot(one, a, b, zero);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);

    // Too few strips or a zero rank are internal failures.
    EXPECT_THROW(chip::jackpot::helper::compute_jackpot(one, {}, b, zero), platform::Panic);
    // Rank is zeroed after the tile is built, so only the jackpot's own rank check is exercised.
    one.rank = 0;
    EXPECT_THROW(chip::jackpot::helper::compute_jackpot(one, a, b, zero), platform::Panic);
}

}  // namespace
}  // namespace holvex::v1::circuit
