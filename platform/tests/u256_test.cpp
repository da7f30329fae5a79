/*
 * Checks that u256_from_le and u256_to_le agree: byte 0 is lowest and byte 31 highest, so 0x01 and
 * 0x80 give 2^255 + 1.
 */
#include "platform/u256.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(U256, LittleEndianBytesRoundTrip) {
    std::array<std::uint8_t, 32> bytes{};
    bytes[0] = 0x01;
    bytes[31] = 0x80;
    const U256 v = u256_from_le(bytes);
    EXPECT_EQ(v, (U256(1) << 255) + 1);
    EXPECT_EQ(u256_to_le(v), bytes);
    EXPECT_EQ(v.str(), "57896044618658097711785492504343953926634992332820282019728792003956564819969");
}

}  // namespace
}  // namespace platform
