/*
 * Tests the base64 codec three ways: published vectors in both directions, a round trip over
 * random data of every length from 0 to 69, and the exact error text that decode gives for
 * malformed input. The rejection cases show a strict decoder: only the standard alphabet, no
 * whitespace, padding required and only at the end, and unused low bits must be zero.
 */
#include "holvex/ffi/base64.hpp"

#include <random>

#include <gtest/gtest.h>

namespace holvex::ffi::base64 {
namespace {

// Copies the characters into bytes so the expected value has the same type as decode's result.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, PublishedVectors) {
    // RFC 4648, section 10.
    const std::vector<std::pair<std::string, std::string>> vectors{
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, text] : vectors) {
        EXPECT_EQ(encode(bytes(plain)), text);
        auto back = decode(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, bytes(plain));
    }
    // Bytes 0xfb 0xff use symbols 62 and 63, so this checks that the alphabet ends in '+' and '/'.
    EXPECT_EQ(encode(std::vector<std::uint8_t>{0xfb, 0xff}), "+/8=");
}

TEST(Base64, RandomRoundTrip) {
    std::mt19937 rng(5);
    // Lengths 0 to 69 hit every remainder mod 3 many times, so the no-padding, one "=" and two "="
    // forms are all round tripped.
    for (std::size_t n = 0; n < 70; ++n) {
        std::vector<std::uint8_t> data(n);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        auto back = decode(encode(data));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, data);
    }
}

TEST(Base64, Rejections) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"!AAA", "Invalid byte 33, offset 0."},
        {"AA A", "Invalid byte 32, offset 2."},
        {"AAAA\n", "Invalid byte 10, offset 4."},
        {"AB-_", "Invalid byte 45, offset 2."},
        {"Zg==Zg==", "Invalid byte 61, offset 2."},   // padding in the middle
        {"Zg=A", "Invalid byte 61, offset 2."},       // symbol after padding
        {"Z===", "Invalid byte 61, offset 1."},       // padding after one symbol
        {"====", "Invalid byte 61, offset 0."},
        {"Zm8===", "Invalid byte 61, offset 3."},     // padding spilling into the next quad
        {"Zg===", "Invalid byte 61, offset 2."},
        {"Z", "Encoded text cannot have a 6-bit remainder."},
        {"Zm9vY", "Encoded text cannot have a 6-bit remainder."},
        {"Zg", "Invalid padding"},                    // padding missing
        {"Zm8", "Invalid padding"},
        {"Zg=", "Invalid padding"},                   // one "=" short
        {"Zh==", "Invalid last symbol 104, offset 1."},  // unused bits set
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    // Offsets are zero-based character positions. In "Zh==", 'h' differs from 'g' only in bits the
    // single output byte drops, so the error shows that nonzero leftover bits are rejected.
    for (const auto& [text, message] : cases) {
        auto r = decode(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error().message(), message) << text;
    }
}

}  // namespace
}  // namespace holvex::ffi::base64
