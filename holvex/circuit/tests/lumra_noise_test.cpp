// Noise rows checked against their definition, recomputed here with the
// BLAKE3 C library directly.
#include "holvex/circuit/lumra_noise.hpp"

#include <blake3.h>

#include <algorithm>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "platform/panic.hpp"

namespace holvex::circuit::lumra_noise {
namespace {

// Seed bytes run v, v+3, v+6 and so on, wrapping mod 256, so different v give different seeds.
Seed seed_of(std::uint8_t v) {
    Seed s;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(v + 3 * i);
    return s;
}

// Keyed BLAKE3 of a 64-byte message with `counter` at `counter_offset` and the
// label text at byte 32.
std::array<std::uint8_t, 32> keyed_block(const Seed& seed, const char* label, std::uint32_t counter,
                                         std::size_t counter_offset) {
    // The message starts zeroed. Only the 4 counter bytes and bytes 32..39, the label, are set.
    std::uint8_t msg[64] = {};
    // Little-endian, e.g. counter 10 gives bytes 10, 0, 0, 0.
    for (int i = 0; i < 4; ++i) msg[counter_offset + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    // Exactly 8 label bytes are copied, so the label must be at least 8 characters long.
    std::memcpy(msg + 32, label, 8);
    blake3_hasher h;
    blake3_hasher_init_keyed(&h, seed.data());
    blake3_hasher_update(&h, msg, sizeof msg);
    std::array<std::uint8_t, 32> out;
    blake3_hasher_finalize(&h, out.data(), out.size());
    return out;
}

// Row r covers stream positions r*rank up to (r+1)*rank-1. Each digest supplies 32 positions, and
// counters start at 1, so position p is byte p % 32 of block p/32 + 1.
std::vector<std::int8_t> expected_uniform_row(const Seed& seed, const char* label, std::size_t r, std::size_t rank) {
    std::vector<std::int8_t> row;
    for (std::size_t p = r * rank; p < (r + 1) * rank; ++p) {
        const auto block = keyed_block(seed, label, static_cast<std::uint32_t>(p / 32 + 1), 0);
        // The low six bits minus 32 give a value in -32..31, e.g. byte 0x47 gives 7 - 32 = -25.
        row.push_back(static_cast<std::int8_t>((block[p % 32] & 0x3f) - 32));
    }
    return row;
}

// Each digest gives eight 4-byte little-endian words, so index j reads word j % 8 of block j/8 +
// 1, with the counter at offset 4.
std::vector<PermPair> expected_perm(const Seed& seed, const char* label, std::size_t k, std::size_t rank) {
    std::vector<PermPair> pairs;
    for (std::size_t j = 0; j < k; ++j) {
        const auto block = keyed_block(seed, label, static_cast<std::uint32_t>(j / 8 + 1), 4);
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b) w |= std::uint32_t{block[4 * (j % 8) + b]} << (8 * b);
        const std::uint64_t mask = rank - 1;
        // Rank is a power of two here, so masking with rank-1 gives w mod rank.
        const std::uint32_t x = static_cast<std::uint32_t>(w & mask);
        // Because w < 2^32, the high part of w*(rank-1) is at most rank-2, so d lies in 1..rank-1.
        // Then x^d differs from x and stays below rank. For rank 2, d is always 1.
        const std::uint32_t d = static_cast<std::uint32_t>((std::uint64_t{w} * mask) >> 32) + 1;
        pairs.push_back({x, x ^ d});
    }
    return pairs;
}

TEST(LumraNoise, Labels) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label_a().data()), 8), "A_tensor");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label_b().data()), 8), "B_tensor");
    // Label bytes after the 8 text characters are zero padding.
    EXPECT_TRUE(std::all_of(label_a().begin() + 8, label_a().end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(LumraNoise, NoiseRowsMatchDefinition) {
    const Seed hash1 = seed_of(7), hash2 = seed_of(100);
    for (std::size_t rank : {2u, 16u, 32u, 64u, 128u}) {
        // With k = 203, the last digest used for the permutation supplies only 3 of its 8 words.
        const std::size_t k = 203;  // not a multiple of 8: the last digest is used in part
        const std::vector<std::size_t> a_rows{5, 0, 1000, 5};
        const std::vector<std::size_t> b_cols{3, 77};
        const MMSlice slice = compute_noise_for_indices(k, rank, hash1, hash2, a_rows, b_cols);
        ASSERT_EQ(slice.a.size(), a_rows.size());
        ASSERT_EQ(slice.bt.size(), b_cols.size());
        EXPECT_TRUE(slice.routing.empty());
        // A's noise is keyed by hash2 and B's by hash1.
        const auto perm_a = expected_perm(hash2, "A_tensor", k, rank);
        const auto perm_b = expected_perm(hash1, "B_tensor", k, rank);
        auto check = [&](const Row& got, const Seed& seed, const char* label, std::size_t r,
                         const std::vector<PermPair>& perm) {
            const auto u = expected_uniform_row(seed, label, r, rank);
            ASSERT_EQ(got.size(), k);
            for (std::size_t j = 0; j < k; ++j) {
                // Each value is the difference of two uniform values in -32..31 at distinct
                // positions, hence the -63..63 bounds checked next.
                ASSERT_EQ(got[j], u[perm[j].x] - u[perm[j].y]) << "rank " << rank << " row " << r << " j " << j;
                ASSERT_GE(got[j], -63);
                ASSERT_LE(got[j], 63);
            }
        };
        for (std::size_t i = 0; i < a_rows.size(); ++i) check(slice.a[i], hash2, "A_tensor", a_rows[i], perm_a);
        for (std::size_t i = 0; i < b_cols.size(); ++i) check(slice.bt[i], hash1, "B_tensor", b_cols[i], perm_b);
        EXPECT_EQ(slice.a[0], slice.a[3]);  // the same index twice gives the same row
    }
}

// Row 9 at rank 32 covers positions 288..319, which all fall in block 288/32+1 = 10, so byte j of
// that digest is element j.
TEST(LumraNoise, Rank32RowIsOneStreamBlock) {
    const Seed seed = seed_of(1);
    const std::vector<std::size_t> rows{9};
    const auto got = generate_uniform_random_matrix(rows, 32, label_a(), seed);
    const auto block = keyed_block(seed, "A_tensor", 10, 0);
    for (std::size_t j = 0; j < 32; ++j) EXPECT_EQ(got[0][j], (block[j] & 0x3f) - 32);
}

TEST(LumraNoise, Rank2PairsAreComplementary) {
    // 50 permutation pairs at rank 2.
    const auto pairs = generate_permutation_matrix(label_b(), seed_of(2), 50, 2);
    ASSERT_EQ(pairs.size(), 50u);
    for (const auto& p : pairs) {
        EXPECT_LT(p.x, 2u);
        EXPECT_EQ(p.y, 1 - p.x);
    }
}

TEST(LumraNoise, TileRowsEqualFullComputation) {
    const Seed hash1 = seed_of(11), hash2 = seed_of(12);
    std::vector<std::size_t> all(40);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    // Noise for all 40 indices with k = 96 and rank 32; the tile below must pick matching rows out
    // of it.
    const MMSlice full = compute_noise_for_indices(96, 32, hash1, hash2, all, all);
    const std::vector<std::size_t> tile{33, 2, 17};
    const MMSlice part = compute_noise_for_indices(96, 32, hash1, hash2, tile, tile);
    for (std::size_t i = 0; i < tile.size(); ++i) {
        EXPECT_EQ(part.a[i], full.a[tile[i]]);
        EXPECT_EQ(part.bt[i], full.bt[tile[i]]);
    }
}

// The batched rows against the single-row form: ranks below, at and above
// one stream block, rows out of order and repeated, more blocks than one
// batch holds.
TEST(LumraNoise, BatchedUniformRowsEqualSingleRows) {
    Seed seed{};
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(3 * i + 1);
    // Out of order, with 1 repeated, far indices 200 and 5000, and 35 rows in total.
    const std::vector<std::size_t> rows = {7, 0, 1, 1, 200, 33, 5000, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                           17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    for (const std::size_t rank : {2u, 4u, 32u, 64u, 128u, 256u}) {
        SCOPED_TRACE(rank);
        // Prefilled with 0x55 so that any slot the batch leaves unwritten shows up as a mismatch.
        std::vector<std::int8_t> batched(rows.size() * rank, 0x55);
        generate_uniform_rows_into(rows, rank, label_b(), seed, batched.data());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::vector<std::int8_t> single(rank);
            generate_uniform_row_into(rows[i], rank, label_b(), seed, single.data());
            // Row i of the batch lives at offset i*rank.
            ASSERT_TRUE(std::equal(single.begin(), single.end(), batched.begin() + static_cast<std::ptrdiff_t>(i * rank)))
                << "row " << rows[i];
        }
    }
    // An empty row list must write nothing, so this single byte stays 0.
    std::int8_t none = 0;
    generate_uniform_rows_into({}, 128, label_a(), seed, &none);
    EXPECT_EQ(none, 0);
}

TEST(LumraNoise, RanksThatAreNotPowersOfTwoAreRefused) {
    const Seed s = seed_of(0);
    const std::vector<std::size_t> rows{0};
    // Rank 1 is refused even though it is 2^0, so among the cases checked, 2 is the smallest
    // accepted rank.
    for (std::size_t rank : {0u, 1u, 3u, 48u}) {
        EXPECT_FALSE(is_valid_noise_rank(rank));
        EXPECT_THROW(compute_noise_for_indices(64, rank, s, s, rows, rows), platform::Panic);
    }
    EXPECT_TRUE(is_valid_noise_rank(2));
    EXPECT_TRUE(is_valid_noise_rank(1024));
}

}  // namespace
}  // namespace holvex::circuit::lumra_noise
