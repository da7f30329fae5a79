/*
 * Checks PeriodicPattern, an index set described by three (stride, length) dimensions and packed
 * into six bytes, one pair per dimension. The tests convert between bytes, shape and the sorted
 * index list in every direction. They require from_bytes and from_list to refuse non-canonical or
 * oversized forms with fixed messages, and they probe offset_is_valid, period and size, including
 * on records built directly from numbers no decoder would accept.
 */
#include "holvex/api/periodic_pattern.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace holvex::api::proof {
namespace {

using Shape = PeriodicPattern::Shape;
using Bytes = std::vector<std::uint8_t>;

TEST(PeriodicPattern, ByteExamples) {
    struct Case {
        Bytes bytes;
        Shape shape;
        std::vector<std::uint32_t> list;
    };
    // Each byte pair (a, b) gives length b + 1 and stride (a + 1) times the span (stride times
    // length) of the dimension below, starting from 1. For {1, 1, 1, 1, 1, 2} this gives stride 2
    // with length 2 (span 4), then stride 8 with length 2 (span 16), then stride 32 with length 3.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0}, {{{1, 1}, {1, 1}, {1, 1}}}, {0}},
        {{0, 3, 0, 0, 0, 0}, {{{1, 4}, {4, 1}, {4, 1}}}, {0, 1, 2, 3}},
        {{0, 1, 1, 1, 0, 0}, {{{1, 2}, {4, 2}, {8, 1}}}, {0, 1, 4, 5}},
        {{1, 1, 1, 1, 1, 2}, {{{2, 2}, {8, 2}, {32, 3}}}, {0, 2, 8, 10, 32, 34, 40, 42, 64, 66, 72, 74}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto decoded = PeriodicPattern::from_bytes(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(decoded->shape, c.shape);
        EXPECT_EQ(decoded->to_list(), c.list);
        const auto again = decoded->to_bytes();
        EXPECT_EQ(Bytes(again.begin(), again.end()), c.bytes);
        EXPECT_TRUE(decoded->is_valid());
        EXPECT_EQ(decoded->size(), c.list.size());
        const auto back = PeriodicPattern::from_list(c.list);
        ASSERT_TRUE(back.has_value()) << back.error().message();
        EXPECT_EQ(*back, *decoded);
    }
    const auto single = *PeriodicPattern::from_bytes(Bytes{0, 0, 0, 0, 0, 0});
    EXPECT_EQ(single.size(), 1u);
    // A lone index 0 has period 1, because every span is 1 * 1.
    EXPECT_EQ(single.period(), 1u);
}

TEST(PeriodicPattern, DecoderRejections) {
    // The cases show the canonical rules. A length-1 dimension must have gap byte 0, and every
    // dimension above it must also have length 1. Two adjacent dimensions of length above 1 joined
    // by gap byte 0 would form one longer run and are refused as a broken stride. The period,
    // which is the top span, may not exceed 2^24.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{0, 3, 0, 3, 0, 0}, "A single stride must not be broken"},
        {{0, 0, 0, 3, 0, 0}, "Using non-canonical representation"},
        {{0, 3, 5, 0, 0, 0}, "Using non-canonical representation"},
        {{1, 0, 0, 0, 0, 0}, "Using non-canonical representation"},
        {{0, 1, 0, 0, 0, 1}, "Using non-canonical representation"},  // dimension 2 above a length-1 dimension 1
        {{0, 1, 1, 1, 0, 1}, "A single stride must not be broken"},
        {{0, 1, 1, 1, 3, 0}, "Using non-canonical representation"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "Pattern must have period <= 2^24"},
        // span0 = 256 * 256 = 2^16, span1 = 2^16 * 255 * 2 > 2^24 (dimension-1 bound)
        {{0xff, 0xff, 0xfe, 0x01, 0, 0}, "Pattern must have period <= 2^24"},
        // span1 = 2^16 * 2 * 2 = 2^18, times 2 * 33 > 2^24 (dimension-2 bound)
        {{0xff, 0xff, 0x01, 0x01, 0x01, 0x20}, "Pattern must have period <= 2^24"},
        {{0, 0, 0, 0, 0}, "Expected 6 bytes, got 5"},
        {{0, 0, 0, 0, 0, 0, 0}, "Expected 6 bytes, got 7"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const auto decoded = PeriodicPattern::from_bytes(bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), message);
    }
}

// The period bound is exact: 2^24 passes, one step more fails.
TEST(PeriodicPattern, PeriodBoundIsInclusive) {
    // span0 = 256 * 256 = 2^16, stride1 = 2^16 * 2, length1 = 2 -> span1 = 2^18;
    // stride2 = 2^18 * 2, length2 = 32 -> period 2^24.
    const auto at_limit = PeriodicPattern::from_bytes(Bytes{0xff, 0xff, 0x01, 0x01, 0x01, 0x1f});
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message();
    EXPECT_EQ(at_limit->period(), 1u << 24);
}

// Every canonical encoding survives decode/encode and from_list(to_list),
// checked over a sweep of small byte values.
TEST(PeriodicPattern, CanonicalSweepRoundTrips) {
    int decoded_count = 0;
    // Per byte, each value set mixes 0, 1 and a larger number, which reaches both canonical and
    // refused combinations (729 in all). Only decodable ones are checked, and the final count
    // guards against a sweep that decodes almost nothing.
    for (std::uint8_t a0 : {0, 1, 3}) {
        for (std::uint8_t b0 : {0, 1, 2}) {
            for (std::uint8_t a1 : {0, 1, 2}) {
                for (std::uint8_t b1 : {0, 1, 3}) {
                    for (std::uint8_t a2 : {0, 1, 4}) {
                        for (std::uint8_t b2 : {0, 1, 2}) {
                            const Bytes bytes{a0, b0, a1, b1, a2, b2};
                            const auto p = PeriodicPattern::from_bytes(bytes);
                            if (!p) continue;
                            ++decoded_count;
                            SCOPED_TRACE(testing::PrintToString(bytes));
                            const auto list = p->to_list();
                            ASSERT_TRUE(std::is_sorted(list.begin(), list.end()));
                            ASSERT_EQ(std::set<std::uint32_t>(list.begin(), list.end()).size(), list.size());
                            const auto back = PeriodicPattern::from_list(list);
                            ASSERT_TRUE(back.has_value()) << back.error().message();
                            EXPECT_EQ(*back, *p);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(decoded_count, 20);
}

TEST(PeriodicPattern, FromListRejections) {
    // An unsorted list is refused for its order even when it does not start at 0. {0, 300} is
    // periodic, but a first stride of 300 would need a gap byte above 255. In {0, 2, 4, 6, 100,
    // ...} the second stride, 100, is no multiple of the span 8.
    const std::vector<std::pair<std::vector<std::uint32_t>, std::string>> cases = {
        {{}, "Pattern cannot be empty"},
        {{3, 2}, "Pattern must be sorted and have no duplicates"},
        {{0, 0}, "Pattern must be sorted and have no duplicates"},
        {{3, 4}, "Pattern must start at 0"},
        {{0, 1, 3}, "Pattern is not periodic"},
        {{0, 300}, "Constructed pattern is not valid"},
        {{0, 2, 4, 6, 100, 102, 104, 106}, "Constructed pattern is not valid"},
        // Four dimensions (2 x 2 x 2 x 2) have no three-dimensional form.
        {{0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85}, "Constructed pattern is not valid"},
    };
    for (const auto& [list, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(list));
        const auto p = PeriodicPattern::from_list(list);
        ASSERT_FALSE(p.has_value());
        EXPECT_EQ(p.error().message(), message);
    }
}

TEST(PeriodicPattern, FromListBuildsCanonicalShapes) {
    EXPECT_EQ(PeriodicPattern::from_list(std::vector<std::uint32_t>{0})->shape, (Shape{{{1, 1}, {1, 1}, {1, 1}}}));
    EXPECT_EQ(PeriodicPattern::from_list(std::vector<std::uint32_t>{0, 1, 4, 5})->shape,
              (Shape{{{1, 2}, {4, 2}, {8, 1}}}));
    // {0, 3, 6} is one dimension of stride 3 and length 3. The unused dimensions take the span 9
    // as stride, with length 1.
    EXPECT_EQ(PeriodicPattern::from_list(std::vector<std::uint32_t>{0, 3, 6})->shape, (Shape{{{3, 3}, {9, 1}, {9, 1}}}));
}

TEST(PeriodicPattern, OffsetTest) {
    const PeriodicPattern p(Shape{{{1, 2}, {4, 2}, {8, 1}}});
    // p holds {0, 1, 4, 5} with period 8. Its translate by 2 is {2, 3, 6, 7}, which fills the
    // gaps, while a translate by 1 would be {1, 2, 5, 6} and hit the pattern.
    for (std::uint32_t offset : {0u, 2u, 8u, 10u}) EXPECT_TRUE(p.offset_is_valid(offset)) << offset;
    for (std::uint32_t offset : {1u, 4u, 5u, 9u}) EXPECT_FALSE(p.offset_is_valid(offset)) << offset;

    // The valid translates of a canonical pattern partition the index space.
    const PeriodicPattern q(Shape{{{2, 2}, {8, 2}, {32, 2}}});
    ASSERT_TRUE(q.is_valid());
    // q holds eight indices with period 64, which divides 256, so wrapping modulo 256 keeps the
    // tiling. Every slot must be hit exactly once, which takes 32 valid offsets.
    std::vector<int> covered(256, 0);
    for (std::uint32_t offset = 0; offset < 256; ++offset) {
        if (!q.offset_is_valid(offset)) continue;
        for (std::uint32_t index : q.to_list()) ++covered[(offset + index) % 256];
    }
    for (int count : covered) EXPECT_EQ(count, 1);
}

// Records built with arbitrary numbers never fail or divide by zero.
TEST(PeriodicPattern, NonCanonicalRecordsAreReportedInvalid) {
    // A zero stride makes every span 0. The record must read as invalid, and to_bytes must still
    // return.
    const PeriodicPattern zero_span(Shape{{{0, 5}, {0, 1}, {0, 1}}});
    EXPECT_FALSE(zero_span.is_valid());
    EXPECT_FALSE(zero_span.offset_is_valid(0));
    (void)zero_span.to_bytes();

    const PeriodicPattern lossy(Shape{{{300, 2}, {600, 1}, {600, 1}}});
    EXPECT_FALSE(lossy.is_valid());
    EXPECT_EQ(lossy.to_list(), (std::vector<std::uint32_t>{0, 300}));

    // Index values wrap modulo 2^32.
    const PeriodicPattern wrap(Shape{{{0x80000000u, 3}, {1, 1}, {1, 1}}});
    // 0x80000000 * 2 = 2^32 wraps to 0, so the third index repeats the first.
    EXPECT_EQ(wrap.to_list(), (std::vector<std::uint32_t>{0, 0x80000000u, 0}));
    // The size wraps too, while the index count stays exact.
    const PeriodicPattern big(Shape{{{1, 65536}, {1, 65536}, {1, 2}}});
    // 65536 * 65536 * 2 = 2^33 is a multiple of 2^32, so the wrapping size reads 0. index_count
    // works in 128 bits and keeps 2^33.
    EXPECT_EQ(big.size(), 0u);
    EXPECT_EQ(big.index_count(), static_cast<unsigned __int128>(1) << 33);
}

}  // namespace
}  // namespace holvex::api::proof
