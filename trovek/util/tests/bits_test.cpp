/*
 * Checks log2_strict, log_floor and the bit reversals on exact values, and the panic messages
 * their bad inputs raise.
 */
#include "trovek/util/bits.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"

namespace trovek::util {
namespace {

using platform::testing::expect_panic;

TEST(Bits, Log2Strict) {
    const std::pair<std::size_t, std::size_t> ok[] = {{1, 0}, {2, 1}, {1024, 10}, {std::size_t{1} << 63, 63}};
    for (auto [n, k] : ok) EXPECT_EQ(log2_strict(n), k) << n;
    // Zero, non-powers and the all-ones word must panic; 2^63 + 1 shows the top bit alone is not
    // enough.
    for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{6}, ~std::size_t{0}, (std::size_t{1} << 63) + 1}) {
        expect_panic([n] { (void)log2_strict(n); }, fmt::format("Not a power of two: {}", n));
    }
}

TEST(Bits, LogFloor) {
    struct Case {
        std::uint64_t n, base;
        std::size_t expected;
    };
    // 2^64 - 1 in base 2^32 gives 1 because it lies below (2^32)^2; n = 5 below base 10 gives 0.
    const Case cases[] = {
        {1, 2, 0}, {8, 2, 3}, {9, 3, 2}, {7, 2, 2}, {~0ull, 2, 63}, {~0ull, 1ull << 32, 1}, {~0ull, ~0ull, 1}, {5, 10, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(log_floor(c.n, c.base), c.expected) << c.n << " " << c.base;
    expect_panic([] { (void)log_floor(0, 2); }, "assertion failed: n > 0");
    expect_panic([] { (void)log_floor(5, 1); }, "assertion failed: base > 1");
    expect_panic([] { (void)log_floor(5, 0); }, "assertion failed: base > 1");
}

TEST(Bits, ReverseBits) {
    EXPECT_EQ(reverse_bits_u64(1), 1ull << 63);
    EXPECT_EQ(reverse_bits_u64(0x0123456789abcdefull), 0xf7b3d591e6a2c480ull);
    // reverse_bits(i, k) reverses the low k bits: 1 = 001 becomes 100 = 4, and 6 = 110 becomes 011
    // = 3.
    EXPECT_EQ(reverse_bits(1, 3), 4u);
    EXPECT_EQ(reverse_bits(6, 3), 3u);
    EXPECT_EQ(reverse_bits(12345, 0), 0u);
    EXPECT_EQ(reverse_bits(1, 64), 1ull << 63);
}

}  // namespace
}  // namespace trovek::util
