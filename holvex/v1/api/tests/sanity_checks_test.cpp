// Version-1 statement rules, the difficulty bound and the jackpot test.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "holvex/v1/api/sanity_checks.hpp"
#include "holvex/v1/api/tests/fixtures.hpp"

namespace holvex::v1::api::sanity_checks {
namespace {

using platform::U256;
using proof::PublicProofParams;
namespace fx = proof::testing_fixtures;

// Turns the check's result into text: an empty string when every rule passes, otherwise the first
// failing rule's message, so each case can compare against a single expected string.
std::string check(const PublicProofParams& p) {
    const auto r = public_params_sanity_check(p);
    return r ? "" : r.error().message();
}

// Each case starts from the fixture statement, applies one change, and names the message of the
// first rule that should fail.
struct RuleCase {
    const char* what;
    std::function<void(PublicProofParams&)> change;
    std::string expected;  // "" = passes every rule
};

// Sets k and rank together, because several rules relate them: 16r <= k <= 4r^2.
void set_shape(PublicProofParams& p, std::uint32_t k, std::uint16_t r) {
    p.mining_config.common_dim = k;
    p.mining_config.rank = r;
}

// Contiguous patterns of length h and w make the pattern maximum h - 1 and w - 1, which the
// tile-bound messages report.
void set_tile(PublicProofParams& p, std::uint32_t h, std::uint32_t w) {
    p.mining_config.rows_pattern = fx::contiguous(h);
    p.mining_config.cols_pattern = fx::contiguous(w);
}

// The cases pin the order of the rules. Rank comes first; then k >= 16r, k <= 2^16, k divisible by
// 64, k <= 4r^2 and k >= 1024. For example, k 65601 with r 64 fails the 2^16 bound before it can
// fail divisibility.
TEST(V1SanityCheckTest, RulesInOrder) {
    const std::vector<RuleCase> cases = {
        {"base statement", [](auto&) {}, ""},
        {"rank 16", [](auto& p) { set_shape(p, 1024, 16); }, "Rank must be 2^5..2^10 || r=16"},
        {"rank 48", [](auto& p) { set_shape(p, 1024, 48); }, "Rank must be 2^5..2^10 || r=48"},
        {"rank 2048", [](auto& p) { set_shape(p, 1024, 2048); }, "Rank must be 2^5..2^10 || r=2048"},
        {"rank 0", [](auto& p) { set_shape(p, 1024, 0); }, "Rank must be 2^5..2^10 || r=0"},
        {"rank 32", [](auto& p) { set_shape(p, 1024, 32); }, ""},
        {"rank 1024 passes the rank rule", [](auto& p) { set_shape(p, 1024, 1024); }, "k must be >= 16r || k=1024 r=1024"},
        {"k 1024 with rank 128", [](auto& p) { set_shape(p, 1024, 128); }, "k must be >= 16r || k=1024 r=128"},
        {"k above 2^16 and not a multiple of 64", [](auto& p) { set_shape(p, 65601, 64); }, "k must be <= 2^16 || k=65601"},
        {"k not a multiple of 64", [](auto& p) { set_shape(p, 1000, 32); }, "k must be divisible by 64 || k=1000"},
        {"k above 4 r^2", [](auto& p) { set_shape(p, 4160, 32); }, "k must be no more than 4r^2 || k=4160 r=32"},
        {"k below 1024", [](auto& p) { set_shape(p, 960, 32); }, "k must be >= 1024 || k=960"},
        {"h odd", [](auto& p) { set_tile(p, 3, 8); }, "Inner hash tile dimensions must be divisible by 2 || h=3 w=8"},
        {"h w below 32", [](auto& p) { set_tile(p, 2, 8); }, "Inner hash size must be >= 32 || h=2 w=8"},
        {"m above 2^24", [](auto& p) { p.m = (1u << 24) + 1; }, "m must be <= 2^24 || m=16777217"},
        {"n above 2^24", [](auto& p) { p.n = (1u << 24) + 1; }, "n must be <= 2^24 || n=16777217"},
        {"worker input exactly 4 MiB",
         [](auto& p) {
             // The size limit works out as (h + w) * k bytes: (32 + 32) * 65536 = 4194304, exactly
             // 4 MiB. This k with rank 128 also lies within 16r = 2048 and 4r^2 = 65536.
             set_shape(p, 65536, 128);
             set_tile(p, 32, 32);
         },
         ""},
        {"worker input above 4 MiB",
         [](auto& p) {
             // Here (34 + 32) * 65536 = 4325376 bytes, the figure in the message.
             set_shape(p, 65536, 128);
             set_tile(p, 34, 32);
         },
         "Worker input supported up to 4 MiB, got 4325376 bytes"},
        {"last tile row is m - 1", [](auto& p) { p.m = 8; }, ""},
        {"last tile row is m", [](auto& p) { p.m = 7; }, "t_rows=4 + pattern max=3 must be < m=7"},
        {"t_rows near 2^32 does not wrap",
         [](auto& p) {
             // In 32-bit arithmetic 0xFFFFFFFF + 1 would wrap to 0 and pass the check against m =
             // 64, so rejecting it shows the sum does not wrap.
             set_tile(p, 2, 16);
             p.t_rows = 0xFFFFFFFFu;
         },
         "t_rows=4294967295 + pattern max=1 must be < m=64"},
        {"last tile column is n", [](auto& p) { p.n = 15; }, "t_cols=8 + pattern max=7 must be < n=15"},
        {"reserved byte set", [](auto& p) { p.mining_config.reserved[0] = 1; },
         "ensure_eq failed: Reserved must be 32 bytes and all zeros || left = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
         "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], right = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
         "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]"},
        {"rules are ordered",
         [](auto& p) {
             // Both k and m are invalid here; the k divisibility message wins because the k rules
             // run before the m bound.
             set_shape(p, 1000, 32);
             p.m = 1u << 25;
         },
         "k must be divisible by 64 || k=1000"},
    };
    for (const auto& c : cases) {
        // A fresh statement for each case keeps one case's changes out of the next.
        PublicProofParams p = fx::statement();
        c.change(p);
        EXPECT_EQ(check(p), c.expected) << c.what;
    }
}

PublicProofParams with_jackpot(const U256& value) {
    PublicProofParams p = fx::statement();
    // Stores the value as 32 little-endian bytes, so byte 31 holds the most significant bits.
    p.hash_jackpot = platform::u256_to_le(value);
    return p;
}

// The statement's work: h * w * rounded k = 4 * 8 * 1024 = 2^15.
const U256 kWork = U256(1) << 15;
// The saturated result, returned when target times work reaches 2^256.
const U256 kMax = std::numeric_limits<U256>::max();

TEST(V1DifficultyTest, CompactTargetTimesWork) {
    const auto config = fx::statement().mining_config;
    struct Case {
        std::uint32_t nbits;
        U256 bound;
    };
    // The compact form is a mantissa of the low 23 bits scaled by 256^(exponent - 3). So
    // 0x03000123 gives 291, and 0x02000123 shifts 291 right by 8 bits to 1. 0x20000100 gives 256 *
    // 2^232 = 2^240.
    const std::vector<Case> cases = {
        {0x03000123, 291 * kWork},
        {0x02000123, 1 * kWork},
        {0x04000123, 291 * 256 * kWork},
        {0x23000123, 0},  // a shift of 256 bits
        {0x00000123, 0},  // exponent 0
        {0x04800123, 0},  // sign bit
        {0x04000000, 0},  // zero mantissa
        {0x20000100, U256(1) << 255},  // 2^240 * 2^15 still fits
        {0x20000200, kMax},            // 2^241 * 2^15 = 2^256 saturates
        {0x207FFFFF, kMax},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_difficulty_bound(c.nbits, config), c.bound) << std::hex << c.nbits;

    // No rank penalty: a larger rank leaves the bound unchanged for the same rounded k.
    auto big_rank = config;
    // Only the bound is checked here; rank 512 with k 1024 would fail the k >= 16r rule, but that
    // rule plays no part in this function.
    big_rank.rank = 512;
    EXPECT_EQ(extract_difficulty_bound(0x03000123, big_rank), 291 * kWork);
}

TEST(V1DifficultyTest, JackpotAgainstTheBound) {
    const std::uint32_t nbits = 0x03000123;
    const U256 bound = 291 * kWork;
    // Builds a statement with the given jackpot hash and header nbits, then returns an empty
    // string on pass or the error message.
    auto result = [&](const U256& jackpot, bool use_override, std::uint32_t value, std::uint32_t header_nbits) {
        PublicProofParams p = with_jackpot(jackpot);
        p.header.nbits = header_nbits;
        const auto r = check_jackpot_difficulty_with_nbits(p, use_override, value);
        return r ? std::string() : r.error().message();
    };
    const std::string rejected = "Jackpot condition not satisfied: hash does not meet difficulty target";
    // A hash equal to the bound passes, so the comparison is less-than-or-equal.
    EXPECT_EQ(result(bound, false, 0, nbits), "");
    EXPECT_EQ(result(bound + 1, false, 0, nbits), rejected);
    // The override replaces the header's nbits entirely, in both directions.
    EXPECT_EQ(result(bound, true, nbits, 0), "");
    // An override of 0 has exponent 0 and gives bound 0, which refuses this hash even though the
    // header's nbits would admit every hash.
    EXPECT_EQ(result(bound, true, 0, 0x207FFFFF), rejected);
    // A target of 0 admits only the all-zero hash.
    EXPECT_EQ(result(0, false, 0, 0), "");
    EXPECT_EQ(result(1, false, 0, 0), rejected);
    // Little-endian reading: the top byte is the most significant.
    PublicProofParams p = with_jackpot(0);
    p.hash_jackpot[31] = 0x80;  // 2^255: the bound of 0x20000100
    EXPECT_TRUE(check_jackpot_difficulty_with_nbits(p, true, 0x20000100));
    // Setting the lowest byte makes the hash 2^255 + 1, one above the bound.
    p.hash_jackpot[0] = 1;
    EXPECT_FALSE(check_jackpot_difficulty_with_nbits(p, true, 0x20000100));
}

}  // namespace
}  // namespace holvex::v1::api::sanity_checks
