/*
 * Tests the 76-byte header encoding: version, timestamp and nbits are written little-endian, while
 * both 32-byte hashes are written byte-reversed. Every 76-byte input decodes and re-encodes
 * unchanged, and any other length is rejected with a fixed message.
 */
#include "holvex/api/block_header.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace holvex::api::proof {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(IncompleteBlockHeader, ByteLayoutReversesHashes) {
    IncompleteBlockHeader h;
    h.version = 1;
    std::iota(h.prev_block.begin(), h.prev_block.end(), std::uint8_t{0});      // 00 01 .. 1F
    std::iota(h.merkle_root.begin(), h.merkle_root.end(), std::uint8_t{0x40});  // 40 41 .. 5F
    h.timestamp = 0x01020304;
    h.nbits = 0x207fffff;

    Bytes expected = {0x01, 0x00, 0x00, 0x00};
    // prev_block holds 00..1F, so its reversed form runs from 1F down to 00.
    for (int i = 31; i >= 0; --i) expected.push_back(static_cast<std::uint8_t>(i));
    for (int i = 31; i >= 0; --i) expected.push_back(static_cast<std::uint8_t>(0x40 + i));
    // Timestamp 0x01020304 and then nbits 0x207fffff, each least significant byte first; 4 + 32 +
    // 32 + 8 = 76 bytes.
    for (std::uint8_t b : {0x04, 0x03, 0x02, 0x01, 0xff, 0xff, 0x7f, 0x20}) expected.push_back(b);

    const auto bytes = h.to_bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
    const auto decoded = IncompleteBlockHeader::from_bytes(expected);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, h);
    // Decoding reverses the hashes back, so the in-memory order matches the fields as set above.
    EXPECT_EQ(decoded->prev_block[0], 0x00);
    EXPECT_EQ(decoded->prev_block[31], 0x1f);
}

TEST(IncompleteBlockHeader, AnyBytesDecodeAndRoundTrip) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; ++trial) {
        Bytes b(76);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        const auto decoded = IncompleteBlockHeader::from_bytes(b);
        ASSERT_TRUE(decoded.has_value());
        const auto again = decoded->to_bytes();
        EXPECT_EQ(Bytes(again.begin(), again.end()), b);
    }
}

TEST(IncompleteBlockHeader, WrongLengths) {
    // Empty input, one byte short and one byte long.
    for (std::size_t length : {0u, 75u, 77u}) {
        const auto decoded = IncompleteBlockHeader::from_bytes(Bytes(length, 0));
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().message(), "Expected 76 bytes, got " + std::to_string(length));
    }
}

}  // namespace
}  // namespace holvex::api::proof
