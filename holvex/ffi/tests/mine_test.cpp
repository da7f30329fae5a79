// The mining loop: tiles, argument refusals, and the shape of mined proofs.
// The full round trip through parsing and verification is in
// holvex/api/verify/tests.
#include "holvex/ffi/mine.hpp"

#include <gtest/gtest.h>

#include "holvex/ffi/commitments.hpp"
#include "platform/panic.hpp"

namespace holvex::ffi::mine {
namespace {

using api::proof::IncompleteBlockHeader;
using api::proof::MiningConfiguration;
using api::proof::MoEConfig;
using api::proof::PeriodicPattern;

PeriodicPattern pattern(std::uint32_t s0, std::uint32_t l0, std::uint32_t s1 = 0, std::uint32_t l1 = 1,
                        std::uint32_t s2 = 0, std::uint32_t l2 = 1) {
    PeriodicPattern p;
    if (s1 == 0) s1 = s0 * l0;
    if (s2 == 0) s2 = s1 * l1;
    p.shape = {{{s0, l0}, {s1, l1}, {s2, l2}}};
    return p;
}

MiningConfiguration config(std::uint32_t k, std::uint16_t rank, PeriodicPattern rows, PeriodicPattern cols) {
    MiningConfiguration c;
    c.common_dim = k;
    c.rank = rank;
    c.rows_pattern = rows;
    c.cols_pattern = cols;
    return c;
}

// Every hash passes under this header (the scaled target saturates).
IncompleteBlockHeader easy_header() {
    IncompleteBlockHeader h;
    h.version = 1;
    h.prev_block[0] = 7;
    h.nbits = 0x207fffff;
    return h;
}

TEST(ThreadsPartition, TilesInBaseOrder) {
    // (1, 2), (4, 2): indices 0, 1, 4, 5; over 16 the bases 0, 2, 8, 10.
    const auto tiles = threads_partition(pattern(1, 2, 4, 2), 16);
    const std::vector<std::vector<std::size_t>> expected{{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
    EXPECT_EQ(tiles, expected);
    EXPECT_EQ(threads_partition(pattern(1, 4), 8), (std::vector<std::vector<std::size_t>>{{0, 1, 2, 3}, {4, 5, 6, 7}}));
    EXPECT_TRUE(threads_partition(pattern(1, 4), 0).empty());
    try {
        threads_partition(pattern(1, 4), 6);
        FAIL();
    } catch (const platform::Panic& p) {
        EXPECT_EQ(p.message(), "total_dimension must be divisible by pattern period");
    }
}

TEST(Mine, ArgumentsThatCanNeverSucceedAreRefused) {
    const auto good = config(256, 32, pattern(1, 2), pattern(1, 4));
    auto with_moe = good;
    with_moe.moe = MoEConfig{4, 2};
    auto rank3 = good;
    rank3.rank = 3;
    auto rank0 = good;
    rank0.rank = 0;
    auto small_k = good;
    small_k.common_dim = 16;
    auto bad_pattern = good;
    bad_pattern.rows_pattern = pattern(1, 2, 3, 2);  // stride 3 is no multiple of the span 2
    auto empty_pattern = good;
    empty_pattern.cols_pattern.shape[0].second = 0;
    IncompleteBlockHeader hard = easy_header();
    hard.nbits = 0;
    struct Case {
        std::size_t m, n, k;
        MiningConfiguration cfg;
        bool wrong;
        std::string message;
    };
    const std::vector<Case> cases{
        {2, 4, 256, with_moe, false, "mining configuration has a mixture-of-experts part; mine it with mine_moe"},
        {0, 4, 256, good, false, "m must be at least 1"},
        {2, 0, 256, good, false, "n must be at least 1"},
        {std::size_t{1} << 32, 4, 256, good, false, "m exceeds u32"},
        {2, 4, 128, good, false, "k=128 must equal the configuration's common_dim=256"},
        {2, 4, 256, rank3, false, "rank must be a power of two >= 2 || r=3"},
        {2, 4, 256, rank0, false, "rank must be a power of two >= 2 || r=0"},
        {2, 4, 16, small_k, false, "common_dim must be >= rank || k=16 r=32"},
        {2, 4, 256, bad_pattern, false, "rows_pattern is not a canonical periodic pattern"},
        {2, 4, 256, empty_pattern, false, "cols_pattern is not a canonical periodic pattern"},
        {2, 4, 256, good, true, "wrong_jackpot_hash is set but the target admits every hash: no tile can pass"},
    };
    for (const auto& c : cases) {
        auto r = mine(c.m, c.n, c.k, easy_header(), c.cfg, std::nullopt, c.wrong, false);
        ASSERT_FALSE(r.has_value()) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
    }
    // The same argument with target 0 can succeed with wrong_jackpot_hash.
    EXPECT_TRUE(check_mining_arguments(2, 4, 256, hard, good, true, false).has_value());

    // Targets of 0 never end a search: zero mantissa, zero exponent, the sign
    // bit, a mantissa shifted out by the exponent (above and below).
    for (std::uint32_t nbits : {0x00000000u, 0x20000000u, 0x007fffffu, 0x01000001u, 0x02000001u, 0x04800001u,
                                0x22010000u, 0x23000001u, 0xff7fffffu}) {
        IncompleteBlockHeader zero = easy_header();
        zero.nbits = nbits;
        const std::string message =
            fmt::format("nbits {:#010x} gives a target of 0: only an all-zero hash passes, no tile can pass", nbits);
        auto dense = mine(2, 4, 256, zero, good, std::nullopt, false, false);
        ASSERT_FALSE(dense.has_value()) << message;
        EXPECT_EQ(dense.error().message(), message);
        auto moe = good;
        moe.moe = MoEConfig{4, 2};
        auto routed = mine_moe(4, 4, 256, zero, moe, std::nullopt, false, true);
        ASSERT_FALSE(routed.has_value()) << message;
        EXPECT_EQ(routed.error().message(), message);
    }
    // The smallest non-zero targets are still searched for (1 scaled by the work).
    IncompleteBlockHeader one = easy_header();
    one.nbits = 0x01010000u;
    EXPECT_TRUE(check_mining_arguments(2, 4, 256, one, good, false, false).has_value());

    auto moe = good;
    moe.moe = MoEConfig{4, 2};
    auto r = mine_moe(1, 4, 256, easy_header(), moe, std::nullopt, false, false);
    EXPECT_EQ(r.error().message(), "m=1 is below the rows pattern period 2: no expert can fill a row tile");
    moe.moe = MoEConfig{1025, 2};
    EXPECT_EQ(mine_moe(4, 4, 256, easy_header(), moe, std::nullopt, false, false).error().message(),
              "number of experts 1025 exceeds maximum 1024");
    moe.moe = MoEConfig{4, 4};
    EXPECT_THROW(mine_moe(4, 4, 256, easy_header(), moe, std::nullopt, false, false), platform::Panic);
    // Tiles that do not fit the dimension stop the call before any drawing.
    EXPECT_THROW(mine(3, 4, 256, easy_header(), good, std::nullopt, false, false), platform::Panic);
    EXPECT_THROW(mine(2, 4, 256, easy_header(), good, SignalRange{1, 0}, false, false), platform::Panic);
}

TEST(Mine, FirstTileWinsUnderASaturatedTarget) {
    const auto cfg = config(256, 32, pattern(1, 2, 4, 2), pattern(1, 4));
    auto proof = mine(8, 8, 256, easy_header(), cfg, std::nullopt, false, false);
    ASSERT_TRUE(proof.has_value()) << proof.error().message();
    EXPECT_EQ(proof->a.row_indices, (std::vector<std::size_t>{0, 1, 4, 5}));
    EXPECT_EQ(proof->bt.row_indices, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(proof->m, 8u);
    EXPECT_EQ(proof->k, 256u);
    EXPECT_EQ(proof->noise_rank, 32u);
    EXPECT_FALSE(proof->moe.has_value());
    // The openings recompute their roots under the job key, and A's tree
    // holds 8 * 256 bytes: two leaves.
    const Hash key = compute_job_key(easy_header(), cfg);
    EXPECT_EQ(proof->a.proof.total_leaves, 2u);
    EXPECT_EQ(proof->a.proof.compute_root(key), proof->a.root());
    EXPECT_EQ(proof->bt.proof.compute_root(key), proof->bt.root());

    // Target 0 with wrong_jackpot_hash: every tile passes, the first wins.
    IncompleteBlockHeader hard = easy_header();
    hard.nbits = 0;
    auto inverted = mine(8, 8, 256, hard, cfg, SignalRange{-3, 3}, true, true);
    ASSERT_TRUE(inverted.has_value());
    EXPECT_EQ(inverted->a.row_indices, (std::vector<std::size_t>{0, 1, 4, 5}));
    // Wide signal ranges take the int16 path.
    auto wide = mine(8, 8, 256, easy_header(), cfg, SignalRange{-128, 127}, false, false);
    ASSERT_TRUE(wide.has_value());
}

TEST(MineMoe, ProofCarriesTheRouting) {
    auto cfg = config(128, 32, pattern(1, 2), pattern(1, 4));
    cfg.moe = MoEConfig{3, 2};
    // n = 4 equals the column tile width: the tile covers the whole expert.
    auto proof = mine_moe(6, 4, 128, easy_header(), cfg, std::nullopt, false, false);
    ASSERT_TRUE(proof.has_value()) << proof.error().message();
    ASSERT_TRUE(proof->moe.has_value());
    const auto& moe = *proof->moe;
    EXPECT_EQ(moe.e, 3u);
    EXPECT_EQ(moe.top_k, 2u);
    EXPECT_EQ(moe.routing_end_offsets.size(), 3u);
    EXPECT_EQ(moe.routing_end_offsets.back(), 12u);  // m * top_k
    EXPECT_EQ(moe.inner_a_rows, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(proof->bt.row_indices.size(), 4u);
    EXPECT_EQ(proof->bt.row_indices[0], moe.expert_idx * 4u);
    const Hash key = compute_job_key(easy_header(), cfg);
    EXPECT_EQ(moe.routing_proof.compute_root(key), moe.routing_proof.root);
    EXPECT_EQ(proof->bt.proof.compute_root(key), proof->bt.root());
    // The first expert with at least two tokens wins; its first two tokens are opened.
    EXPECT_LT(proof->a.row_indices[0], proof->a.row_indices[1]);

    // Without a moe part mine_moe is the dense search.
    cfg.moe.reset();
    auto dense = mine_moe(6, 4, 128, easy_header(), cfg, std::nullopt, false, false);
    ASSERT_TRUE(dense.has_value());
    EXPECT_FALSE(dense->moe.has_value());
}

TEST(Commitments, RoutingOffsetsAndOpenings) {
    const RoutingLists routing{{0, 2}, {0, 1, 2}, {}, {1}};
    EXPECT_EQ(routing_end_offsets(routing), (std::vector<std::uint32_t>{2, 5, 5, 6}));
    const auto flat = flatten_routing(routing);
    ASSERT_EQ(flat.size(), 24u);
    EXPECT_EQ(flat[4], 2);
    Hash key{};
    auto [proof, entries] = build_routing_proof(routing, key, 1, std::vector<std::size_t>{0, 2});
    EXPECT_EQ(entries, (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(proof.leaf_indices, (std::vector<std::size_t>{0}));
    EXPECT_THROW(build_routing_proof(routing, key, 4, std::vector<std::size_t>{0}), platform::Panic);
}

}  // namespace
}  // namespace holvex::ffi::mine
