// The BLAKE3 permutation and the 27-byte hasher, checked against the BLAKE3
// library's own extendable output and digests computed here in the test.
#include "trovek/hash/blake3_perm.hpp"

#include <blake3.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace blake3_perm_test {
namespace {

using trovek::field::GoldilocksField;
using namespace trovek::hash::blake3_perm;
using H = Blake3Hash<27>;

constexpr std::uint64_t P = GoldilocksField::ORDER;

// Writes each word as 8 little-endian bytes of its canonical value. Since the Goldilocks order
// exceeds 2^63, every 64-bit word is below 2P, so one subtraction is enough: P + 5 becomes 5,
// giving bytes 05 00 00 00 00 00 00 00.
std::vector<std::uint8_t> le_bytes(const std::vector<std::uint64_t>& words) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t w : words) {
        const std::uint64_t c = w >= P ? w - P : w;
        for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(c >> (8 * k)));
    }
    return out;
}

// Runs the library hasher over the whole input and reads len bytes of its extendable output. A len
// of 32 is the standard digest; longer lengths continue the same output stream.
std::vector<std::uint8_t> blake3_xof(const std::vector<std::uint8_t>& input, std::size_t len) {
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, input.data(), input.size());
    std::vector<std::uint8_t> out(len);
    blake3_hasher_finalize(&h, out.data(), len);
    return out;
}

// The permutation written independently: read words of the XOF in order,
// keep those below p.
std::vector<std::uint64_t> expected_permute(const std::vector<std::uint64_t>& state, std::size_t count) {
    const auto xof = blake3_xof(le_bytes(state), 64 * 8);
    std::vector<std::uint64_t> out;
    for (std::size_t k = 0; out.size() < count; ++k) {
        std::uint64_t w = 0;
        // Walks bytes 7 down to 0 while shifting left, so byte 0 of each 8-byte group ends up
        // least significant.
        for (int b = 7; b >= 0; --b) w = (w << 8) | xof[8 * k + static_cast<std::size_t>(b)];
        if (w < P) out.push_back(w);
    }
    return out;
}

// Loads the twelve words without reducing them, so words at or above P reach permute as
// non-canonical elements.
Blake3Permutation perm_of(const std::vector<std::uint64_t>& words) {
    Blake3Permutation p;
    for (std::size_t i = 0; i < 12; ++i) p.state[i] = GoldilocksField(words[i]);
    return p;
}

// Builds elements from raw words with no reduction; P + 5 stays a non-canonical representative.
std::vector<GoldilocksField> elems(std::initializer_list<std::uint64_t> ws) {
    std::vector<GoldilocksField> v;
    for (auto w : ws) v.push_back(GoldilocksField(w));
    return v;
}

// The 27-byte hash is the first 27 bytes of the standard 32-byte BLAKE3 digest.
H::Hash expected_digest(const std::vector<std::uint8_t>& bytes) {
    const auto d = blake3_xof(bytes, 32);
    return H::Hash::from_bytes(std::span(d).first(27));
}

// The all-zero state plus twenty random states; random 64-bit words include some at or above P,
// which exercises the reduction before serialising.
TEST(Blake3PermutationTest, PermuteMatchesLibraryXof) {
    std::mt19937_64 rng(1);
    std::vector<std::vector<std::uint64_t>> states = {std::vector<std::uint64_t>(12, 0)};
    for (int k = 0; k < 20; ++k) {
        std::vector<std::uint64_t> s(12);
        for (auto& w : s) w = rng();  // some non-canonical
        states.push_back(s);
    }
    for (const auto& s : states) {
        auto p = perm_of(s);
        p.permute();
        const auto want = expected_permute(s, 12);
        for (std::size_t i = 0; i < 12; ++i) ASSERT_EQ(p.state[i].value, want[i]);
    }
}

// P and 0 are the same residue, so both states serialise to the same bytes and must permute alike.
TEST(Blake3PermutationTest, NonCanonicalElementHashesAsItsResidue) {
    std::vector<std::uint64_t> zero(12, 0), pz(12, 0);
    pz[0] = P;
    auto a = perm_of(zero), b = perm_of(pz);
    a.permute();
    b.permute();
    EXPECT_EQ(a.state, b.state);
}

// permute_n<8> must give the same first eight words as a full permute and leave elements 8..11 at
// their input values.
TEST(Blake3PermutationTest, PermuteNKeepsCapacityAndMatchesPermute) {
    std::vector<std::uint64_t> s = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto full = perm_of(s), part = perm_of(s);
    full.permute();
    part.permute_n<8>();
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(part.state[i], full.state[i]);
    for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(part.state[i].value, s[i]);
}

// Of the eight block words, P, 2^64 - 1 and P + 3 are rejected. The five remaining words 5, 6, P -
// 1, 7 and 8 fill slots 0..4 in order, so filled is 5.
TEST(Blake3PermutationTest, WordsAtOrAboveOrderAreSkipped) {
    std::uint8_t block[64] = {};
    const std::uint64_t words[8] = {5, P, 6, ~0ull, P - 1, 7, P + 3, 8};
    for (std::size_t k = 0; k < 8; ++k) {
        for (int b = 0; b < 8; ++b) block[8 * k + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(words[k] >> (8 * b));
    }
    std::array<GoldilocksField, 12> state{};
    std::size_t filled = trovek::hash::blake3_perm::detail::accept_block_words(block, state, 0, 12);
    EXPECT_EQ(filled, 5u);
    EXPECT_EQ(state[0].value, 5u);
    EXPECT_EQ(state[1].value, 6u);
    EXPECT_EQ(state[2].value, P - 1);
    EXPECT_EQ(state[3].value, 7u);
    EXPECT_EQ(state[4].value, 8u);
    // A limit inside the block drops the remaining words.
    filled = trovek::hash::blake3_perm::detail::accept_block_words(block, state, 10, 12);
    EXPECT_EQ(filled, 12u);
    EXPECT_EQ(state[10].value, 5u);
    EXPECT_EQ(state[11].value, 6u);
}

// Covers the empty input and an input holding P + 5, which must hash as if it were 5.
TEST(Blake3HashTest, HashNoPadIsTruncatedBlake3OfCanonicalBytes) {
    EXPECT_EQ(H::hash_no_pad({}), expected_digest({}));
    const auto v = elems({1, P + 5, 3, 4, 0xdeadbeef});
    EXPECT_EQ(H::hash_no_pad(v), expected_digest(le_bytes({1, 5, 3, 4, 0xdeadbeef})));
}

// Up to three elements (24 bytes) form the digest themselves: their canonical bytes followed by
// zero bytes, so P + 3 appears as 3. Four elements are 32 bytes, which no longer fit in 27, so
// they are hashed.
TEST(Blake3HashTest, HashOrNoop) {
    const std::uint8_t want[27] = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(H::hash_or_noop(elems({1, 2, P + 3})).bytes, std::to_array(want));
    EXPECT_EQ(H::hash_or_noop({}).bytes, (std::array<std::uint8_t, 27>{}));
    const auto four = elems({1, 2, 3, 4});
    EXPECT_EQ(H::hash_or_noop(four), H::hash_no_pad(four));
}

// The padding appends 1, then zeros, then a final 1, filling up to a multiple of eight elements.
// Lengths 0 and 6 both pad to 8 elements, while 7 elements need 1, seven zeros and 1, giving 16.
TEST(Blake3HashTest, HashPadLengths) {
    struct Case {
        std::vector<GoldilocksField> input;
        std::vector<GoldilocksField> padded;
    };
    const Case cases[] = {
        {elems({}), elems({1, 0, 0, 0, 0, 0, 0, 1})},
        {elems({9, 9, 9, 9, 9, 9}), elems({9, 9, 9, 9, 9, 9, 1, 1})},
        {elems({9, 9, 9, 9, 9, 9, 9}), elems({9, 9, 9, 9, 9, 9, 9, 1, 0, 0, 0, 0, 0, 0, 0, 1})},
    };
    for (const auto& c : cases) EXPECT_EQ(H::hash_pad(c.input), H::hash_no_pad(c.padded));
}

// The pair digest is BLAKE3 over a's 27 bytes followed by b's 27 bytes, truncated to 27 bytes, so
// swapping the arguments changes the result.
TEST(Blake3HashTest, HashPairIsOrderedConcatenation) {
    const auto a = H::hash_no_pad(elems({1}));
    const auto b = H::hash_no_pad(elems({2}));
    std::vector<std::uint8_t> ab(a.bytes.begin(), a.bytes.end());
    ab.insert(ab.end(), b.bytes.begin(), b.bytes.end());
    EXPECT_EQ(H::hash_pair(a, b), expected_digest(ab));
    EXPECT_NE(H::hash_pair(a, b), H::hash_pair(b, a));
    EXPECT_EQ(H::hash_pair(a, a), H::hash_pair(a, a));
}

}  // namespace
}  // namespace blake3_perm_test
