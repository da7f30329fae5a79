// Compact targets, scaling, jackpot and rank-penalty checks. Expected
// targets were computed with Python integers.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <limits>
#include <sstream>
#include <string>

#include "holvex/api/sanity_checks.hpp"
#include "holvex/api/tests/fixtures.hpp"
#include "platform/log.hpp"
#include "platform/panic.hpp"

namespace holvex::api::sanity_checks {
namespace {

using platform::U256;
using proof::testing_fixtures::dense_params;

const U256 kMax = std::numeric_limits<U256>::max();

TEST(Difficulty, CompactTargets) {
    struct Case {
        std::uint32_t nbits;
        const char* target;  // hex, from Python
    };
    const Case cases[] = {
        {0x1d00ffff, "0xffff0000000000000000000000000000000000000000000000000000"},  // E = 29
        {0x03123456, "0x123456"},                                                      // E = 3: the mantissa
        {0x02123456, "0x1234"},
        {0x01123456, "0x12"},  // E = 1: the top byte
        {0x04123456, "0x12345600"},
        {0x00123456, "0x0"},  // zero exponent
        {0x04000000, "0x0"},  // zero mantissa
        {0x04923456, "0x0"},  // sign bit
        {0x04800000, "0x0"},  // sign bit alone
        {0x207fffff, "0x7fffff0000000000000000000000000000000000000000000000000000000000"},
        {0x21123456, "0x3456000000000000000000000000000000000000000000000000000000000000"},  // bits past 255 drop
        {0x22123456, "0x5600000000000000000000000000000000000000000000000000000000000000"},  // E = 34: low byte only
        {0x2200ff01, "0x100000000000000000000000000000000000000000000000000000000000000"},
        {0x23123456, "0x0"},  // E = 35: shifted out
        {0xff7fffff, "0x0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact_target(c.nbits), U256(c.target)) << std::hex << c.nbits;
        EXPECT_EQ(scale_target(c.nbits, 1), U256(c.target)) << std::hex << c.nbits;
    }
}

TEST(Difficulty, ScalingAndSaturation) {
    // configure() replaces the sinks of existing loggers, so it comes first.
    platform::log::configure("holvex::api::sanity_checks=info", "never");
    std::ostringstream captured;
    auto lg = platform::log::logger("holvex::api::sanity_checks");
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    sink->set_pattern("%v");
    lg->sinks().assign(1, sink);

    const U256 t = compact_target(0x207fffff);
    // floor(MAX / t) = 2: work 2 is representable and returned unchanged, 3 saturates.
    EXPECT_EQ(scale_target(0x207fffff, 2), t * 2);
    EXPECT_TRUE(captured.str().empty());
    EXPECT_EQ(scale_target(0x207fffff, 3), kMax);
    EXPECT_EQ(captured.str(), "Difficulty is too easy: hardness=2 adjustment_factor=3\n");

    EXPECT_EQ(scale_target(0x1d00ffff, 131072), U256(0xffff) << 225);
    EXPECT_EQ(scale_target(0x03000001, std::numeric_limits<std::uint64_t>::max()),
              U256(std::numeric_limits<std::uint64_t>::max()));
    // Work 0 divides nothing: only an all-zero hash passes.
    EXPECT_EQ(scale_target(0x207fffff, 0), 0);
    // Work beyond 64 bits is exact, not wrapped.
    EXPECT_EQ(scale_target_wide(0x03000001, U256(1) << 70), U256(1) << 70);

    platform::log::configure("", "");
}

proof::Bytes32 le(const U256& v) { return platform::u256_to_le(v); }

TEST(Difficulty, JackpotCheckIsInclusive) {
    proof::PublicProofParams p = dense_params();  // work = 4096 * 8 * 4 = 131072
    const U256 target = U256(0xffff) << 225;
    const std::string fail = "Jackpot condition not satisfied: hash does not meet difficulty target";

    p.hash_jackpot = le(target);
    EXPECT_TRUE(check_jackpot_against_nbits(p, true, 0x1d00ffff).has_value());
    p.hash_jackpot = le(target + 1);
    const auto rejected = check_jackpot_against_nbits(p, true, 0x1d00ffff);
    ASSERT_FALSE(rejected.has_value());
    EXPECT_EQ(rejected.error().message(), fail);
    // Without the override the header's 0x207fffff saturates: every hash passes.
    p.hash_jackpot = le(kMax);
    EXPECT_TRUE(check_jackpot_against_nbits(p, false, 0x1d00ffff).has_value());
    // The sign bit gives target 0: only the zero hash passes.
    p.hash_jackpot = le(0);
    EXPECT_TRUE(check_jackpot_against_nbits(p, true, 0x1d80ffff).has_value());
    p.hash_jackpot = le(1);
    EXPECT_FALSE(check_jackpot_against_nbits(p, true, 0x1d80ffff).has_value());

    p.mining_config.rank = 0;
    EXPECT_THROW((void)check_jackpot_against_nbits(p, true, 0x1d00ffff), platform::Panic);
}

TEST(Difficulty, RankPenalty) {
    proof::MiningConfiguration c = dense_params().mining_config;  // h * w = 32, k = 4096
    const std::string fail = "Jackpot condition not satisfied: hash does not meet the rank-penalized difficulty target";
    const std::uint32_t nbits = 0x1d00ffff;
    const U256 base = U256(0xffff) << 208;

    // r = 128: the penalised target equals the mining target.
    c.rank = 128;
    EXPECT_EQ(penalized_work(c), mining_work(c));
    EXPECT_TRUE(check_rank_penalty(c, le(base * 131072), nbits).has_value());
    EXPECT_EQ(check_rank_penalty(c, le(base * 131072 + 1), nbits).error().message(), fail);

    // r = 256: W = 32 * 16 * 128 = 65536, half the mining work.
    c.rank = 256;
    EXPECT_EQ(penalized_work(c), 65536);
    EXPECT_TRUE(check_rank_penalty(c, le(base * 65536), nbits).has_value());
    EXPECT_EQ(check_rank_penalty(c, le(base * 65536 + 1), nbits).error().message(), fail);

    // r = 64 fails on the rank alone, whatever the hash.
    c.rank = 64;
    EXPECT_EQ(check_rank_penalty(c, le(0), nbits).error().message(), "Rank must be >= 128 || r=64");
    c.rank = 0;
    EXPECT_EQ(check_rank_penalty(c, le(0), nbits).error().message(), "Rank must be >= 128 || r=0");

    // k < r: no whole slice.
    c.rank = 256;
    c.common_dim = 100;
    EXPECT_EQ(check_rank_penalty(c, le(0), nbits).error().message(),
              "Degenerate mining configuration: h*w=32 dot_product_length=0");
    // An empty tile (a length-0 pattern built by hand).
    c = dense_params().mining_config;
    c.cols_pattern.shape[0].second = 0;
    EXPECT_EQ(check_rank_penalty(c, le(0), nbits).error().message(),
              "Degenerate mining configuration: h*w=0 dot_product_length=4096");
}

TEST(Difficulty, PenalizedTargetBound) {
    proof::MiningConfiguration c = dense_params().mining_config;  // W = 32 * 32 * 128 = 131072
    EXPECT_EQ(penalized_target_bound(0, c), U256(0));
    EXPECT_EQ(penalized_target_bound(5, c), U256(5 * 131072));
    const U256 largest = kMax / 131072;
    EXPECT_EQ(penalized_target_bound(largest, c), largest * 131072);
    EXPECT_EQ(penalized_target_bound(largest + 1, c), std::nullopt);  // never saturates
    c.common_dim = 64;                                                 // k < r: W = 0
    EXPECT_EQ(penalized_target_bound(5, c), std::nullopt);
    c.rank = 0;
    EXPECT_THROW((void)penalized_target_bound(5, c), platform::Panic);
}

// Work is exact even where a 64-bit product would wrap.
TEST(Difficulty, WorkDoesNotWrap) {
    proof::MiningConfiguration c;
    c.common_dim = 0xffffffffu;
    c.rank = 1;
    c.rows_pattern.shape = {{{1, 0xffffffffu}, {1, 1}, {1, 1}}};
    c.cols_pattern.shape = {{{1, 0xffffffffu}, {1, 1}, {1, 1}}};
    const U256 m32 = 0xffffffffu;
    EXPECT_EQ(mining_work(c), m32 * m32 * m32);
    EXPECT_EQ(penalized_work(c), m32 * m32 * m32 * 128);
    EXPECT_EQ(penalized_target_bound(1, c), m32 * m32 * m32 * 128);
}

}  // namespace
}  // namespace holvex::api::sanity_checks
