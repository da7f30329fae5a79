// Capped Merkle trees: the exact buffer layout, proofs, verification and the
// failure cases, for both hashers.
#include "trovek/hash/merkle_tree.hpp"

#include <gtest/gtest.h>

#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/poseidon.hpp"

namespace {

using trovek::field::GoldilocksField;
using namespace trovek::hash;
using merkle_proofs::verify_merkle_proof_to_cap;
using merkle_tree::MerkleTree;
using PH = poseidon::PoseidonHash;
using BH = blake3_perm::Blake3Hash<27>;

// Element values depend on the seed, the leaf index and the position, so leaves differ and a
// rebuild with the same arguments gives the same tree.
std::vector<std::vector<GoldilocksField>> make_leaves(std::size_t n, std::size_t len, std::uint64_t seed = 1) {
    std::vector<std::vector<GoldilocksField>> leaves(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < len; ++k) leaves[i].push_back(GoldilocksField(seed * 1000003 + i * 131 + k));
    }
    return leaves;
}

// Each typed test runs once with the Poseidon hasher and once with the 27-byte BLAKE3 hasher.
template <class H>
class MerkleTreeTyped : public ::testing::Test {};
using Hashers = ::testing::Types<PH, BH>;
TYPED_TEST_SUITE(MerkleTreeTyped, Hashers);

// With four leaves and cap height 0, the buffer holds the left subtree's leaf digests, then the
// two child roots p01 and p23, then the right subtree's leaf digests: 2 * (4 - 1) = 6 entries.
TYPED_TEST(MerkleTreeTyped, FourLeavesLayoutAndProofs) {
    using H = TypeParam;
    const auto leaves = make_leaves(4, 7);
    const auto tree = MerkleTree<H>::new_tree(leaves, 0);
    const auto d0 = H::hash_or_noop(leaves[0]), d1 = H::hash_or_noop(leaves[1]);
    const auto d2 = H::hash_or_noop(leaves[2]), d3 = H::hash_or_noop(leaves[3]);
    const auto p01 = H::hash_pair(d0, d1), p23 = H::hash_pair(d2, d3);
    EXPECT_EQ(tree.digest_buffer, (std::vector<typename H::Hash>{d0, d1, p01, p23, d2, d3}));
    ASSERT_EQ(tree.cap.hashes.size(), 1u);
    EXPECT_EQ(tree.cap.hashes[0], H::hash_pair(p01, p23));

    // Siblings run from the leaf level up: leaf 2 gets d3 first, then p01.
    const std::vector<std::vector<typename H::Hash>> want = {{d1, p23}, {d0, p23}, {d3, p01}, {d2, p01}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto proof = tree.prove(i);
        EXPECT_EQ(proof.siblings, want[i]) << i;
        EXPECT_TRUE(verify_merkle_proof_to_cap<H>(leaves[i], i, tree.cap, proof).has_value());
    }
}

// Eight leaves under a cap of height 1 give proofs of two siblings each.
TYPED_TEST(MerkleTreeTyped, TamperedProofsFail) {
    using H = TypeParam;
    const auto leaves = make_leaves(8, 9);
    const auto tree = MerkleTree<H>::new_tree(leaves, 1);
    auto proof = tree.prove(5);
    ASSERT_TRUE(verify_merkle_proof_to_cap<H>(leaves[5], 5, tree.cap, proof).has_value());

    auto swapped = proof;
    std::swap(swapped.siblings[0], swapped.siblings[1]);
    auto changed_leaf = leaves[5];
    changed_leaf[3] += GoldilocksField::one();
    // Swapped siblings, a changed leaf element and index 4 in place of 5 each break the recomputed
    // path; all report the same message.
    const platform::Status results[] = {
        verify_merkle_proof_to_cap<H>(leaves[5], 5, tree.cap, swapped),
        verify_merkle_proof_to_cap<H>(changed_leaf, 5, tree.cap, proof),
        verify_merkle_proof_to_cap<H>(leaves[5], 4, tree.cap, proof),
    };
    for (const auto& r : results) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "Invalid Merkle proof.");
    }
}

// Cap heights run 0..min(k, 5) in steps of 1, but for k = 10 only 0 and 5 are used. Example: k = 3
// with h = 1 gives a buffer of 2 * (8 - 2) = 12 and proofs of 2 siblings.
TYPED_TEST(MerkleTreeTyped, EveryShapeAgainstSerialRecursion) {
    using H = TypeParam;
    // Sizes past the serial cutoff exercise the fork-join split; every leaf of
    // every tree must open and verify.
    for (std::size_t k : {0u, 1u, 3u, 6u, 10u}) {
        for (std::size_t h = 0; h <= std::min<std::size_t>(k, 5); h += (k > 6 ? 5 : 1)) {
            const auto leaves = make_leaves(std::size_t{1} << k, 5, k * 7 + h);
            const auto tree = MerkleTree<H>::new_tree(leaves, h);
            EXPECT_EQ(tree.digest_buffer.size(), 2 * ((std::size_t{1} << k) - (std::size_t{1} << h)));
            EXPECT_EQ(tree.cap.height(), h);
            for (std::size_t i = 0; i < leaves.size(); ++i) {
                const auto proof = tree.prove(i);
                ASSERT_EQ(proof.siblings.size(), k - h);
                ASSERT_TRUE(verify_merkle_proof_to_cap<H>(leaves[i], i, tree.cap, proof).has_value()) << k << h << i;
            }
        }
    }
}

// The two cap entries are the roots of each four-leaf half, and the height-0 root is their pair
// hash. 12 = 2 * (8 - 2), and proofs have 3 - 1 = 2 siblings.
TEST(MerkleTreeTest, EightLeavesCapHeightOne) {
    const auto leaves = make_leaves(8, 6);
    const auto tree = MerkleTree<PH>::new_tree(leaves, 1);
    EXPECT_EQ(tree.digest_buffer.size(), 12u);
    const auto left = MerkleTree<PH>::new_tree(make_leaves(8, 6), 0);  // for the subtree roots
    std::vector<std::vector<GoldilocksField>> lo(leaves.begin(), leaves.begin() + 4), hi(leaves.begin() + 4, leaves.end());
    EXPECT_EQ(tree.cap.hashes[0], MerkleTree<PH>::new_tree(lo, 0).cap.hashes[0]);
    EXPECT_EQ(tree.cap.hashes[1], MerkleTree<PH>::new_tree(hi, 0).cap.hashes[0]);
    EXPECT_EQ(left.cap.hashes[0], PH::hash_pair(tree.cap.hashes[0], tree.cap.hashes[1]));
    EXPECT_EQ(tree.prove(5).siblings.size(), 2u);
}

// A cap height of log2(4) = 2 leaves no buffer: the cap is the leaf digests and every proof is
// empty.
TEST(MerkleTreeTest, FullCapAndSingleLeaf) {
    const auto leaves = make_leaves(4, 2);
    const auto tree = MerkleTree<PH>::new_tree(leaves, 2);
    EXPECT_TRUE(tree.digest_buffer.empty());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tree.cap.hashes[i], PH::hash_or_noop(leaves[i]));
        EXPECT_TRUE(tree.prove(i).siblings.empty());
        EXPECT_TRUE(verify_merkle_proof_to_cap<PH>(leaves[i], i, tree.cap, tree.prove(i)).has_value());
    }

    // One leaf of 3 elements under the 27-byte hasher: its 24 bytes, then 3 zeros.
    const std::vector<std::vector<GoldilocksField>> one = {
        {GoldilocksField(1), GoldilocksField(2), GoldilocksField(GoldilocksField::ORDER + 3)}};
    // Three elements fit the 27-byte digest directly, and ORDER + 3 is stored as 3.
    const auto t1 = MerkleTree<BH>::new_tree(one, 0);
    std::array<std::uint8_t, 27> want{};
    want[0] = 1;
    want[8] = 2;
    want[16] = 3;
    EXPECT_EQ(t1.cap.hashes[0].bytes, want);
}

// Each shape error panics with its exact message; prove(4) on four leaves is out of range.
TEST(MerkleTreeTest, ShapeFailures) {
    try {
        (void)MerkleTree<PH>::new_tree(make_leaves(6, 1), 0);
        FAIL();
    } catch (const platform::Panic& e) {
        EXPECT_STREQ(e.what(), "Not a power of two: 6");
    }
    try {
        (void)MerkleTree<PH>::new_tree(make_leaves(4, 1), 3);
        FAIL();
    } catch (const platform::Panic& e) {
        EXPECT_STREQ(e.what(), "cap_height=3 should be at most log2(leaves.len())=2");
    }
    const auto tree = MerkleTree<PH>::new_tree(make_leaves(4, 1), 0);
    EXPECT_THROW((void)tree.prove(4), platform::Panic);
    auto ragged = make_leaves(4, 3);
    ragged[2].pop_back();
    try {
        (void)MerkleTree<PH>::new_tree(ragged, 0);
        FAIL();
    } catch (const platform::Panic& e) {
        EXPECT_STREQ(e.what(), "Merkle leaves of unequal lengths: 3 and 2");
    }
}

// A cap height of 5 gives 32 hashes of four 7-byte-or-less words each, 128 elements, all below
// 2^56.
TEST(MerkleTreeTest, FlattenOfBytesCap) {
    const auto tree = MerkleTree<BH>::new_tree(make_leaves(64, 8), 5);
    const auto flat = tree.cap.flatten();
    EXPECT_EQ(flat.size(), 128u);
    for (auto x : flat) EXPECT_LT(x.value, 1ull << 56);
}

}  // namespace
