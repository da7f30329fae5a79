// The overwrite-mode sponge, PoseidonHash's rules, the digest types' byte
// and element forms, and the two configurations.
#include <gtest/gtest.h>

#include "trovek/hash/hash_types.hpp"
#include "trovek/hash/hashing.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/plonk/config.hpp"

namespace hashing_test {
namespace {

using trovek::field::GoldilocksField;
using namespace trovek::hash;
using poseidon::Poseidon;
using poseidon::PoseidonHash;
using hash_types::BytesHash;
using hash_types::HashOut;
using hash_types::HashOutTarget;
using trovek::iop::target::Target;

constexpr std::uint64_t P = GoldilocksField::ORDER;

std::vector<GoldilocksField> elems(std::initializer_list<std::uint64_t> ws) {
    std::vector<GoldilocksField> v;
    for (auto w : ws) v.push_back(GoldilocksField(w));
    return v;
}

// Compares digests by canonical value, so the expectations do not depend on which representative
// the sponge leaves in each element.
std::array<std::uint64_t, 4> canon(const HashOut& h) {
    return {h.elements[0].canonical(), h.elements[1].canonical(), h.elements[2].canonical(),
            h.elements[3].canonical()};
}

// Empty input gives zeros without any permutation. Up to eight elements fill one piece, and the
// digest is the first four words of the permuted state.
TEST(SpongeTest, PieceStructure) {
    EXPECT_EQ(canon(PoseidonHash::hash_no_pad({})), (std::array<std::uint64_t, 4>{0, 0, 0, 0}));

    // 8 elements: one permutation of (x, 0, 0, 0, 0).
    const auto eight = elems({1, 2, 3, 4, 5, 6, 7, 8});
    // Zero-initialised, so the capacity elements 8..11 start at zero, as they do in the sponge.
    poseidon::State s{};
    for (std::size_t i = 0; i < 8; ++i) s[i] = eight[i];
    const auto once = Poseidon::poseidon(s);
    EXPECT_EQ(canon(PoseidonHash::hash_no_pad(eight)),
              (std::array<std::uint64_t, 4>{once[0].canonical(), once[1].canonical(), once[2].canonical(),
                                            once[3].canonical()}));

    // 9 elements: a second permutation after replacing only element 0.
    auto nine = eight;
    nine.push_back(GoldilocksField(99));
    // The second piece writes only slot 0 over the full permuted state; slots 1..11 keep their
    // permuted values rather than being reset.
    auto twice = once;
    twice[0] = GoldilocksField(99);
    twice = Poseidon::poseidon(twice);
    EXPECT_EQ(canon(PoseidonHash::hash_no_pad(nine)),
              (std::array<std::uint64_t, 4>{twice[0].canonical(), twice[1].canonical(), twice[2].canonical(),
                                            twice[3].canonical()}));

    // Overwrite mode: trailing zeros inside the last piece change nothing.
    EXPECT_EQ(PoseidonHash::hash_no_pad(elems({7})), PoseidonHash::hash_no_pad(elems({7, 0})));
}

// Up to four elements are returned directly, reduced and zero-filled, so {5, P} gives {5, 0, 0,
// 0}. Five or more elements go through hash_no_pad.
TEST(PoseidonHashTest, HashOrNoopAndPad) {
    EXPECT_EQ(canon(PoseidonHash::hash_or_noop(elems({5, P}))), (std::array<std::uint64_t, 4>{5, 0, 0, 0}));
    // The short form holds canonical values.
    EXPECT_EQ(PoseidonHash::hash_or_noop(elems({P + 2})).elements[0].value, 2u);
    const auto four = elems({1, 2, 3, 4});
    EXPECT_EQ(canon(PoseidonHash::hash_or_noop(four)), (std::array<std::uint64_t, 4>{1, 2, 3, 4}));
    const auto five = elems({1, 2, 3, 4, 5});
    EXPECT_EQ(PoseidonHash::hash_or_noop(five), PoseidonHash::hash_no_pad(five));

    // Empty input pads to the eight elements 1, six zeros, 1.
    EXPECT_EQ(PoseidonHash::hash_pad({}), PoseidonHash::hash_no_pad(elems({1, 0, 0, 0, 0, 0, 0, 1})));
}

// The eight elements of a then b fit one piece, so the pair hash is a single permutation, and its
// order matters.
TEST(PoseidonHashTest, HashPairIsOnePermutationLeftFirst) {
    const HashOut a{{GoldilocksField(1), GoldilocksField(2), GoldilocksField(3), GoldilocksField(4)}};
    const HashOut b{{GoldilocksField(5), GoldilocksField(6), GoldilocksField(7), GoldilocksField(8)}};
    EXPECT_EQ(PoseidonHash::hash_pair(a, b), PoseidonHash::hash_no_pad(elems({1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_NE(PoseidonHash::hash_pair(a, b), PoseidonHash::hash_pair(b, a));
}

// Leaves 0..39 have 135 elements each, 40..59 have lengths 3 to 9 around the four-element cutoff,
// and 60..69 have 2. Every third element has P added, which makes it non-canonical.
TEST(PoseidonHashTest, BatchedFormsEqualOneByOne) {
    // Uniform long leaves (batched sponge), a mixed group and short leaves.
    std::vector<std::vector<GoldilocksField>> leaves;
    for (std::size_t i = 0; i < 70; ++i) {
        const std::size_t len = i < 40 ? 135 : (i < 60 ? 3 + i % 7 : 2);
        std::vector<GoldilocksField> l;
        for (std::size_t k = 0; k < len; ++k) l.push_back(GoldilocksField(i * 1000 + k + (k % 3 == 0 ? P : 0)));
        leaves.push_back(l);
    }
    std::vector<HashOut> out(leaves.size());
    const std::vector<std::span<const GoldilocksField>> spans(leaves.begin(), leaves.end());
    PoseidonHash::hash_or_noop_many(spans, out.data());
    for (std::size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(out[i], PoseidonHash::hash_or_noop(leaves[i])) << i;

    // 70 digests give 35 pairs, and pair k hashes out[2k] with out[2k + 1].
    std::vector<HashOut> pairs(out.size() / 2);
    PoseidonHash::hash_pair_many(out.data(), pairs.data(), pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) EXPECT_EQ(pairs[k], PoseidonHash::hash_pair(out[2 * k], out[2 * k + 1]));
}

// to_bytes writes each element's canonical value as 8 little-endian bytes, so P becomes eight zero
// bytes.
TEST(HashOutTest, ByteForms) {
    const HashOut h{{GoldilocksField(P), GoldilocksField(1), GoldilocksField(2), GoldilocksField(3)}};
    std::array<std::uint8_t, 32> want{};
    want[8] = 1;
    want[16] = 2;
    want[24] = 3;
    EXPECT_EQ(h.to_bytes(), want);

    // from_bytes reads only the first 32 bytes as four raw little-endian words, without reduction;
    // fewer than 32 bytes panics.
    std::vector<std::uint8_t> forty(40, 0);
    forty[0] = 9;
    forty[32] = 0xff;  // past the digest: ignored
    for (int k = 0; k < 8; ++k) forty[8 + static_cast<std::size_t>(k)] = 0xff;  // 2^64 - 1 kept as is
    const HashOut r = HashOut::from_bytes(forty);
    EXPECT_EQ(r.elements[0].value, 9u);
    EXPECT_EQ(r.elements[1].value, ~0ull);
    EXPECT_EQ(r.to_vec()[1].value, ~0ull);
    EXPECT_THROW(HashOut::from_bytes(std::vector<std::uint8_t>(31)), platform::Panic);
}

// The 27 bytes split into little-endian words of 7, 7, 7 and 6 bytes: bytes 1..7 give
// 0x07060504030201, and the last word takes bytes 22..27. Every word is therefore below 2^56.
TEST(BytesHashTest, ElementForm) {
    BytesHash<27> h;
    for (std::size_t i = 0; i < 27; ++i) h.bytes[i] = static_cast<std::uint8_t>(i + 1);
    const auto v = h.to_vec();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].value, 0x7060504030201ull);
    EXPECT_EQ(v[1].value, 0xe0d0c0b0a0908ull);
    EXPECT_EQ(v[2].value, 0x1514131211100full);
    EXPECT_EQ(v[3].value, 0x1b1a19181716ull);
    EXPECT_EQ(BytesHash<27>::from_bytes(h.bytes), h);
    EXPECT_THROW(BytesHash<27>::from_bytes(std::vector<std::uint8_t>(26)), platform::Panic);
}

// from_partial fills up to four targets and pads the rest with z, and more than four panics.
// from_vec demands exactly four targets.
TEST(HashOutTargetTest, Construction) {
    const Target a = Target::virtual_target(1), b = Target::wire(2, 3), z = Target::virtual_target(0);
    const std::vector<Target> two = {a, b};
    EXPECT_EQ(HashOutTarget::from_partial(two, z), (HashOutTarget{{a, b, z, z}}));
    EXPECT_THROW(HashOutTarget::from_partial(std::vector<Target>(5, a), z), platform::Panic);
    EXPECT_EQ(HashOutTarget::from_vec(std::vector<Target>{a, b, a, b}), (HashOutTarget{{a, b, a, b}}));
    EXPECT_THROW(HashOutTarget::from_vec(two), platform::Panic);
}

// The BLAKE3 configuration still uses PoseidonHash inside, and only PoseidonHash satisfies
// AlgebraicHasher. The digests are 27 and 32 bytes.
TEST(ConfigTest, Hashers) {
    using namespace trovek::plonk::config;
    static_assert(std::is_same_v<PoseidonGoldilocksConfig::Hasher::Hash, HashOut>);
    static_assert(std::is_same_v<Blake3GoldilocksConfig::Hasher::Hash, BytesHash<27>>);
    static_assert(std::is_same_v<Blake3GoldilocksConfig::InnerHasher, PoseidonHash>);
    static_assert(AlgebraicHasher<PoseidonHash>);
    static_assert(!AlgebraicHasher<blake3_perm::Blake3Hash<27>>);
    EXPECT_EQ(Blake3GoldilocksConfig::Hasher::HASH_SIZE, 27u);
    EXPECT_EQ(PoseidonGoldilocksConfig::Hasher::HASH_SIZE, 32u);
}

}  // namespace
}  // namespace hashing_test
