// public_params_sanity_check: one case per rule, in rule order. Each case
// changes a statement that passes every rule so that exactly the rule under
// test (and possibly later ones) fails; the first failing rule must report.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "holvex/api/sanity_checks.hpp"
#include "holvex/api/tests/fixtures.hpp"

namespace holvex::api::sanity_checks {
namespace {

using proof::PeriodicPattern;
using proof::PublicProofParams;
using proof::testing_fixtures::dense_params;
using proof::testing_fixtures::moe_params;

// Indices 0 .. length - 1.
PeriodicPattern run_of(std::uint32_t length) {
    // Pairs read as (stride, count), and the size is the product of the counts. The second and
    // third levels each repeat once and add nothing, so run_of(7) gives a tile height of 7 and
    // run_of(0) gives an empty pattern.
    return PeriodicPattern(PeriodicPattern::Shape{{{1, length}, {length, 1}, {length, 1}}});
}

// One row of the table. The named change is applied to a fresh copy of the chosen fixture, and the
// expected message is compared whole, not as a prefix.
struct Case {
    std::string name;
    bool moe;  // start from the mixture-of-experts statement
    // Mutates the statement in place. The two base cases pass an empty lambda to show that both
    // fixtures pass every rule unchanged.
    std::function<void(PublicProofParams&)> change;
    std::string message;  // empty: the check passes
};

// Built once, on the first call, as a function-local static. No case depends on another, because
// every run starts again from a fixture.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"base dense", false, [](auto&) {}, ""},
        {"base moe", true, [](auto&) {}, ""},
        // 1-6: rank and k.
        {"1 rank not a power of two", false, [](auto& p) { p.mining_config.rank = 96; }, "Rank must be 2^5..2^10 || r=96"},
        {"1 rank too small", false, [](auto& p) { p.mining_config.rank = 16; }, "Rank must be 2^5..2^10 || r=16"},
        {"1 rank too large", false, [](auto& p) { p.mining_config.rank = 2048; }, "Rank must be 2^5..2^10 || r=2048"},
        {"2 k above 2^16", false, [](auto& p) { p.mining_config.common_dim = 65600; }, "k must be <= 2^16 || k=65600"},
        {"2 k = 2^16 passes", false,
         [](auto& p) {
             // Rank 1024 keeps k = 65536 inside rules 4 and 5 (16r = 16384, 4r^2 = 4194304), so
             // only the upper bound of rule 2 is exercised.
             p.mining_config.common_dim = 65536;
             p.mining_config.rank = 1024;
         },
         ""},
        {"3 k not a multiple of 64", false, [](auto& p) { p.mining_config.common_dim = 4100; },
         "k must be divisible by 64 || k=4100"},
        {"4 k above 4r^2", false,
         [](auto& p) {
             // With r = 32, 4r^2 = 4096. k = 4160 = 65 * 64 passes rules 2 and 3 but exceeds 4096,
             // so rule 4 is the first to fail.
             p.mining_config.rank = 32;
             p.mining_config.common_dim = 4160;
         },
         "k must be no more than 4r^2 || k=4160 r=32"},
        {"4/5 r = 32, k = 1024 passes", false,
         [](auto& p) {
             // k = 1024 sits exactly on rule 6's lower bound and within rules 4 and 5 (16r = 512,
             // 4r^2 = 4096).
             p.mining_config.rank = 32;
             p.mining_config.common_dim = 1024;
         },
         ""},
        {"5 k below 16r", false,
         [](auto& p) {
             // 16320 = 255 * 64 keeps rule 3 satisfied while falling 64 short of 16r = 16384.
             p.mining_config.rank = 1024;
             p.mining_config.common_dim = 16320;
         },
         "k must be >= 16r || k=16320 r=1024"},
        {"5 k = 16r passes", false,
         [](auto& p) {
             // Exactly 16r, so rule 5's bound is inclusive.
             p.mining_config.rank = 1024;
             p.mining_config.common_dim = 16384;
         },
         ""},
        {"6 k below 1024", false,
         [](auto& p) {
             // 960 = 15 * 64 with r = 32 satisfies rules 3 to 5 (512 <= 960 <= 4096), leaving only
             // the 1024 floor to fail.
             p.mining_config.rank = 32;
             p.mining_config.common_dim = 960;
         },
         "k must be >= 1024 || k=960"},
        // 7-9: the tile.
        {"7 odd h", false, [](auto& p) { p.mining_config.rows_pattern = run_of(7); },
         "Inner hash tile dimensions must be divisible by 2 || h=7 w=4"},
        {"8 tile too small", false, [](auto& p) { p.mining_config.rows_pattern = run_of(4); },
         "Inner hash size must be >= 32 || h=4 w=4"},
        {"8 empty tile", false, [](auto& p) { p.mining_config.rows_pattern = run_of(0); },
         "Inner hash size must be >= 32 || h=0 w=4"},
        {"9 tile too large", false, [](auto& p) { p.mining_config.rows_pattern = run_of(66); },
         "Inner hash size must be <= 256 || h=66 w=4"},
        {"9 h = w = 16 passes", false,
         [](auto& p) {
             // A 16 x 16 tile has 256 entries, the inclusive upper bound of rule 9. Both offsets
             // go to 0 so that rules 13 and 14 still hold once the pattern maximum grows to 15.
             p.mining_config.rows_pattern = run_of(16);
             p.mining_config.cols_pattern = run_of(16);
             p.t_rows = 0;
             p.t_cols = 0;
         },
         ""},
        // 10-14: sizes and placement.
        {"10 m above 2^24", false, [](auto& p) { p.m = (1u << 24) + 1; }, "m must be <= 2^24 || m=16777217"},
        {"11 n above 2^24", false, [](auto& p) { p.n = (1u << 24) + 1; }, "n must be <= 2^24 || n=16777217"},
        {"12 worker input", false,
         [](auto& p) {
             // The reported size matches (h + w) * k = (128 + 2) * 65536 = 8519680 bytes, above 4
             // MiB. Rank 1024 keeps k valid for rules 4 and 5, and a 128 x 2 tile is even with
             // exactly 256 entries, so the tile rules pass.
             p.mining_config.rank = 1024;
             p.mining_config.common_dim = 65536;
             p.mining_config.rows_pattern = run_of(128);
             p.mining_config.cols_pattern = run_of(2);
         },
         "Worker input supported up to 4 MiB, got 8519680 bytes"},
        {"13 t_rows + max = m - 1 passes", false, [](auto& p) { p.t_rows = 248; }, ""},
        {"13 t_rows + max = m", false, [](auto& p) { p.t_rows = 249; }, "t_rows=249 + pattern max=7 must be < m=256"},
        {"13 t_rows near 2^32 does not wrap", false, [](auto& p) { p.t_rows = 0xfffffffcu; },
         "t_rows=4294967292 + pattern max=7 must be < m=256"},
        {"14 t_cols + max = n", false, [](auto& p) { p.t_cols = 125; }, "t_cols=125 + pattern max=3 must be < n=128"},
        // 15: both sides agree on the mode.
        {"15 config moe without tail", false, [](auto& p) { p.mining_config.moe = proof::MoEConfig{4, 2}; },
         "ensure_eq failed: mining_config.moe and public params moe must both be present or both absent || "
         "left = true, right = false"},
        {"15 tail without config moe", true, [](auto& p) { p.mining_config.moe.reset(); },
         "ensure_eq failed: mining_config.moe and public params moe must both be present or both absent || "
         "left = false, right = true"},
        // 16-31: the mixture-of-experts rules.
        {"16 e = 0", true, [](auto& p) { p.mining_config.moe->e = 0; },
         "number of experts e must be > 0 in the MoE setting"},
        {"17 top_k = 0", true, [](auto& p) { p.mining_config.moe->top_k = 0; }, "top_k must be > 0 in the MoE setting"},
        {"18 e above 1024", true, [](auto& p) { p.mining_config.moe->e = 1025; },
         "number of experts 1025 exceeds maximum 1024"},
        {"19 offset count", true, [](auto& p) { p.moe->routing_offsets.pop_back(); },
         "weight and routing offsets should have the same length, equal to the number of experts"},
        {"20 top_k = e", true, [](auto& p) { p.mining_config.moe->top_k = 4; }, "top_k should be < number of experts"},
        {"21 expert_idx = e", true, [](auto& p) { p.moe->expert_idx = 4; }, "expert_idx should be < number of experts"},
        {"22 m * top_k overflows", true,
         [](auto& p) {
             // 2^24 * 512 = 2^33 does not fit in 32 bits. e = 1024 is the allowed maximum and
             // top_k = 512 < e, and the routing offsets are resized to e entries so the count rule
             // 19 does not report first.
             p.m = 1u << 24;
             p.mining_config.moe = proof::MoEConfig{1024, 512};
             p.moe->routing_offsets.assign(1024, 0);
         },
         "m * top_k overflows u32"},
        {"23 last offset", true, [](auto& p) { p.moe->routing_offsets.back() = 511; },
         "ensure_eq failed: The last routing offset should be equal to the total number of routing entries "
         "(m*top_k=512) || left = 511, right = 512"},
        {"24 decreasing offsets", true, [](auto& p) { p.moe->routing_offsets = {3, 2, 256, 512}; },
         "The routing offsets must be monotonically non-decreasing"},
        {"25 expert above m", true, [](auto& p) { p.moe->routing_offsets = {100, 400, 450, 512}; },
         "One expert holds at most all m tokens."},
        {"26 first offset above m", true, [](auto& p) { p.moe->routing_offsets = {300, 400, 450, 512}; },
         "The first routing offset should be <= m since expert 0 can hold at most m tokens"},
        {"27 columns across experts", true, [](auto& p) { p.n = (1u << 22) + 1; },
         "Total number of columns across all experts must fit in 24 bits"},
        {"28 padding region", true,
         [](auto& p) {
             p.moe->expert_idx = 3;  // entries [380, 512)
             p.t_rows = 132;         // first inner row reaches entry 512 = m * top_k
         },
         "routing index 512 (expert offset 380 + inner 132) falls in the padding region (real routing entries 512)"},
        {"28 next expert's region", true, [](auto& p) { p.t_rows = 126; },  // expert 1: entries [100, 230)
         "routing index 230 (expert offset 100 + inner 130) falls in the next expert's region (next expert offset 230)"},
        {"28 expert 0 starts at 0", true,
         [](auto& p) {
             p.moe->expert_idx = 0;  // entries [0, 100)
             p.t_rows = 96;
         },
         "routing index 100 (expert offset 0 + inner 100) falls in the next expert's region (next expert offset 100)"},
        {"29 outer count", true, [](auto& p) { p.moe->outer_indices.pop_back(); },
         "outer_indices length must match a_inner_indices length"},
        {"30 duplicate outer", true, [](auto& p) { p.moe->outer_indices[1] = p.moe->outer_indices[0]; },
         "outer_indices must be sorted with no duplicates"},
        {"31 outer index = m", true, [](auto& p) { p.moe->outer_indices.back() = 256; }, "outer indices must be <= m"},
    };
    return table;
}

// All cases share one test, so SCOPED_TRACE labels any failure with the case's name.
TEST(PublicParamsSanityCheck, RulesInOrder) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        PublicProofParams p = c.moe ? moe_params() : dense_params();
        c.change(p);
        const auto status = public_params_sanity_check(p);
        if (c.message.empty()) {
            // The streamed message is evaluated only when the expectation fails, so error() is
            // read only from a status that holds one.
            EXPECT_TRUE(status.has_value()) << status.error().message();
        } else {
            // An ASSERT returns from the whole test, so an unexpected pass also stops all later
            // cases; it also guarantees that error() below has an error to read.
            ASSERT_FALSE(status.has_value());
            EXPECT_EQ(status.error().message(), c.message);
        }
    }
}

// A pattern whose true index count overflows its 32-bit size is rejected by
// the placement rule without being listed.
TEST(PublicParamsSanityCheck, WrappedPatternSizeIsRejected) {
    PublicProofParams p = dense_params();
    // 16 * 268435457 = 2^32 + 16: size() wraps to 16, while 2^32 + 16 indices are claimed.
    p.mining_config.rows_pattern = PeriodicPattern(PeriodicPattern::Shape{{{1, 16}, {16, 268435457u}, {0, 1}}});
    // Two columns make the tile 16 x 2 = 32 entries, the smallest size rule 8 accepts, so the tile
    // rules pass on the wrapped height.
    p.mining_config.cols_pattern = run_of(2);
    // The tile height follows the wrapped size of 16, not the 2^32 + 16 indices the shape claims.
    ASSERT_EQ(p.mining_config.hash_tile_h(), 16u);
    const auto status = public_params_sanity_check(p);
    ASSERT_FALSE(status.has_value());
    // The pattern maximum is reported as 2^32 - 1 rather than as a wrapped small value, so the
    // placement rule fails against m = 256.
    EXPECT_EQ(status.error().message(), "t_rows=16 + pattern max=4294967295 must be < m=256");
}

}  // namespace
}  // namespace holvex::api::sanity_checks
