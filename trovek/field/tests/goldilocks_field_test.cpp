#include "trovek/field/goldilocks_field.hpp"

#include <random>

#include <gtest/gtest.h>

#include "platform/panic.hpp"

namespace trovek::field {
namespace {

using F = GoldilocksField;
constexpr std::uint64_t P = F::ORDER;
using u128 = unsigned __int128;

// Independent reference: plain 128-bit arithmetic modulo p.
std::uint64_t ref_mod(u128 x) { return static_cast<std::uint64_t>(x % P); }

TEST(GoldilocksField, ZeroHasTwoRepresentatives) {
    EXPECT_EQ(F(0), F(P));
    EXPECT_EQ(fmt::format("{}", F(P)), "0");
    EXPECT_EQ(F(P).to_bytes(), (std::array<std::uint8_t, 8>{}));
    EXPECT_FALSE(F(0).try_inverse().has_value());
    EXPECT_FALSE(F(P).try_inverse().has_value());
    EXPECT_THROW(F(P).inverse(), platform::Panic);
}

TEST(GoldilocksField, WorkedValues) {
    EXPECT_EQ(F(P - 1) + F(1), F(0));
    EXPECT_EQ(F(P - 1) * F(P - 1), F(1));
    EXPECT_EQ(fmt::format("{}", F(~0ull)), "4294967294");
    EXPECT_EQ(F::from_noncanonical_u128(u128(1) << 64).canonical(), 0xffffffffull);
    EXPECT_EQ(F::from_noncanonical_u128(u128(1) << 96).canonical(), 0xffffffff00000000ull);
    EXPECT_EQ(F::from_noncanonical_u128(~u128(0)).canonical(), 0xfffffffe00000000ull);
    EXPECT_EQ(F(0).exp_u64(0), F(1));
    EXPECT_EQ(fmt::format("{} {:x} {:X} {}", F(10), F(10), F(10), F(P + 10)), "10 a A 10");
}

TEST(GoldilocksField, ArithmeticMatchesU128OnAnyRepresentative) {
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> words = {0, 1, 2, P - 1, P, P + 1, ~0ull, ~0ull - 1, 0xffffffffull, 1ull << 63};
    for (int i = 0; i < 2000; ++i) words.push_back(rng());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint64_t a = words[i], b = words[(i * 7 + 3) % words.size()];
        const u128 ca = a % P, cb = b % P;
        EXPECT_EQ((F(a) + F(b)).canonical(), ref_mod(ca + cb));
        EXPECT_EQ((F(a) - F(b)).canonical(), ref_mod(ca + P - cb));
        EXPECT_EQ((F(a) * F(b)).canonical(), ref_mod(ca * cb));
        EXPECT_EQ((-F(a)).canonical(), ref_mod(P - ca));
        const u128 wide = (u128(a) << 64) | b;
        EXPECT_EQ(F::from_noncanonical_u128(wide).canonical(), ref_mod(wide));
        if (ca != 0) {
            EXPECT_EQ(F(a) * F(a).inverse(), F(1));
        }
    }
}

TEST(GoldilocksField, CanonicalBytesRejectWordsOfPOrMore) {
    const auto bytes = F(P + 5).to_bytes();
    EXPECT_EQ(bytes, F(5).to_bytes());
    EXPECT_EQ(F::from_canonical_bytes(bytes).value(), F(5));
    std::array<std::uint8_t, 8> p_bytes;
    for (int i = 0; i < 8; ++i) p_bytes[i] = static_cast<std::uint8_t>(P >> (8 * i));
    EXPECT_FALSE(F::from_canonical_bytes(p_bytes).has_value());
}

}  // namespace
}  // namespace trovek::field
