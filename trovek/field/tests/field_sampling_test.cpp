// Random sampling of field elements: the per-word rule with chosen words and
// the bulk sampler's output.
#include <sys/random.h>

#include <deque>
#include <set>

#include <gtest/gtest.h>

#include "trovek/field/goldilocks_field.hpp"

namespace trovek::field::field_sampling_test {
namespace {

using F = GoldilocksField;
using u128 = unsigned __int128;
constexpr std::uint64_t P = F::ORDER;

TEST(FieldSampling, WordBelowPIsTakenAsIs) {
    int draws = 0;
    auto source = [&] {
        ++draws;
        return std::uint64_t{0};
    };
    for (std::uint64_t w : {std::uint64_t{0}, std::uint64_t{1}, P - 1, std::uint64_t{0x123456789abcdef}}) {
        EXPECT_EQ(field_element_from_random_word(w, source).value, w);
    }
    EXPECT_EQ(draws, 0);
}

TEST(FieldSampling, WordOfPOrMoreIsRedrawn) {
    // h = 1 is rejected: the low 64 bits of 1 * p are p > 2^64 - 2^32
    // (1 mod (2^32 + 1) = 1). So is h = 2^32 + 2. h = 5 is accepted: the
    // element is the high word of 5 * p.
    std::deque<std::uint64_t> words = {1, (1ull << 32) + 2, 5};
    auto source = [&] {
        const std::uint64_t h = words.front();
        words.pop_front();
        return h;
    };
    const F x = field_element_from_random_word(P, source);
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(x.value, static_cast<std::uint64_t>((u128(5) * P) >> 64));
    EXPECT_LT(x.value, P);

    // The acceptance test is the same as h mod (2^32 + 1) != 1.
    for (unsigned long long h : {0ull, 1ull, 2ull, (1ull << 32) + 1, (1ull << 32) + 2, ~0ull, 0x8000000080000001ull}) {
        const bool accepted = static_cast<std::uint64_t>(u128(h) * P) <= 0xffffffff00000000ull;
        EXPECT_EQ(accepted, h % ((1ull << 32) + 1) != 1) << h;
    }
}

TEST(FieldSampling, HighWordMapIsInjectiveAndCanonical) {
    // Around the largest words: distinct accepted h give distinct elements below p.
    std::set<std::uint64_t> seen;
    for (std::uint64_t h = ~0ull; h > ~0ull - 5000; --h) {
        const u128 prod = u128(h) * P;
        if (static_cast<std::uint64_t>(prod) > 0xffffffff00000000ull) continue;
        const std::uint64_t e = static_cast<std::uint64_t>(prod >> 64);
        EXPECT_LT(e, P);
        EXPECT_TRUE(seen.insert(e).second);
    }
}

TEST(FieldSampling, RandVec) {
    EXPECT_TRUE(F::rand_vec(0).empty());
    const auto xs = F::rand_vec(1000);
    ASSERT_EQ(xs.size(), 1000u);
    std::set<std::uint64_t> distinct;
    for (F x : xs) {
        EXPECT_LT(x.value, P);  // canonical as stored
        distinct.insert(x.value);
    }
    EXPECT_GT(distinct.size(), 990u);  // 64-bit uniform values practically never repeat
}

TEST(FieldSampling, ElementsFromRandomBytes) {
    std::vector<std::uint8_t> bytes(24, 0);
    bytes[0] = 7;
    bytes[8] = 1;
    bytes[15] = 0x80;  // 2^63 + 1 < p
    bytes[16] = 1;     // followed by seven 0xff bytes below: p itself would be 01 00 00 00 ff ff ff ff
    for (int i = 20; i < 24; ++i) bytes[i] = 0xff;
    const auto xs = field_elements_from_random_bytes(bytes);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_EQ(xs[0].value, 7u);
    EXPECT_EQ(xs[1].value, (1ull << 63) + 1);
    EXPECT_LT(xs[2].value, P);  // the word p was redrawn from the operating system
}

}  // namespace
}  // namespace trovek::field::field_sampling_test
