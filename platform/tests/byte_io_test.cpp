/*
 * Checks the byte encoder and decoder. Fixed-width integers are written little-endian and read
 * back in order. A length-prefixed byte string round-trips. Counts or lengths larger than the
 * input, and reads past the end, fail with kEndOfInput. Each read returns a result that the tests
 * inspect through value() or error(), and a failed read leaves position() unchanged.
 */
#include "platform/byte_io.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ByteIo, FixedWidthIntegersAreLittleEndian) {
    ByteWriter w;
    w.u8(0x01);
    w.u16(0x0302);
    w.u32(0x07060504);
    w.u64(0x0f0e0d0c0b0a0908ull);
    std::vector<std::uint8_t> expect;
    // Expected bytes 1..15: each value puts its lowest byte first, so the 1 + 2 + 4 + 8 written
    // bytes run 01, 02 03, 04..07, 08..0f.
    for (int i = 1; i <= 15; ++i) expect.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(w.bytes(), expect);

    ByteReader r(w.bytes());
    EXPECT_EQ(r.u8().value(), 0x01);
    EXPECT_EQ(r.u16().value(), 0x0302);
    EXPECT_EQ(r.u32().value(), 0x07060504u);
    EXPECT_EQ(r.u64().value(), 0x0f0e0d0c0b0a0908ull);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(r.u8().error().message(), kEndOfInput);
}

TEST(ByteIo, PrefixedBytesRoundTrip) {
    const std::vector<std::uint8_t> payload = {9, 8, 7};
    ByteWriter w;
    w.prefixed(payload);
    // 11 = an 8-byte prefix plus the 3 payload bytes.
    EXPECT_EQ(w.size(), 11u);
    ByteReader r(w.bytes());
    auto got = r.prefixed().value();
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), payload);
}

TEST(ByteIo, ImpossibleCountsFailWithoutReserving) {
    ByteWriter w;
    w.u64(~0ull);  // a count no input can hold
    w.u64(1);
    ByteReader r(w.bytes());
    // Asks for ~0 elements of 8 bytes each, which is more than the 16-byte input can hold.
    EXPECT_EQ(r.count(8).error().message(), kEndOfInput);

    ByteReader r2(w.bytes());
    EXPECT_EQ(r2.prefixed().error().message(), kEndOfInput);

    const std::vector<std::uint8_t> short_input = {1, 2, 3};
    ByteReader r3(short_input);
    EXPECT_EQ(r3.u32().error().message(), kEndOfInput);
    EXPECT_EQ(r3.position(), 0u);  // a failed read consumes nothing
}

}  // namespace
}  // namespace platform
