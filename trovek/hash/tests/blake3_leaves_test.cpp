// Batched BLAKE3-based leaf digests against one-by-one hashing: every length
// class (own digest, one partial or whole chunk, two chunks, longer), runs
// of equal and mixed lengths, non-canonical inputs, and the Merkle tree that
// uses them.
#include <gtest/gtest.h>

#include <random>

#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/merkle_tree.hpp"

namespace {

using trovek::field::GoldilocksField;
using H = trovek::hash::blake3_perm::Blake3Hash<27>;

std::vector<GoldilocksField> random_leaf(std::size_t len, std::mt19937_64& rng) {
    std::vector<GoldilocksField> v(len);
    for (auto& x : v) x = GoldilocksField(rng());  // any 64-bit word, non-canonical ones included
    return v;
}

// Out[i] = the batched digest of leaves[i].
std::vector<H::Hash> batched(const std::vector<std::vector<GoldilocksField>>& leaves) {
    const std::vector<std::span<const GoldilocksField>> spans(leaves.begin(), leaves.end());
    std::vector<H::Hash> out(leaves.size());
    H::hash_or_noop_many(spans, out.data());
    return out;
}

void expect_same_as_one_by_one(const std::vector<std::vector<GoldilocksField>>& leaves) {
    const auto got = batched(leaves);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        ASSERT_EQ(got[i], H::hash_or_noop(leaves[i])) << "leaf " << i << " of " << leaves[i].size() << " elements";
    }
}

TEST(Blake3LeavesTest, EveryLengthClass) {
    std::mt19937_64 rng(1);
    // 0..3: own digest; 4..128: one chunk (8, 128 whole blocks / chunk);
    // 129..256: two chunks; above: one by one.
    for (std::size_t len = 0; len <= 300; ++len) {
        std::vector<std::vector<GoldilocksField>> leaves;
        for (std::size_t i = 0; i < 19; ++i) leaves.push_back(random_leaf(len, rng));  // one full group and a tail
        expect_same_as_one_by_one(leaves);
    }
}

TEST(Blake3LeavesTest, MixedLengths) {
    std::mt19937_64 rng(2);
    std::vector<std::vector<GoldilocksField>> leaves;
    for (std::size_t i = 0; i < 200; ++i) leaves.push_back(random_leaf((i / 3) % 7 == 0 ? 2 : 120 + (i / 5) % 30, rng));
    expect_same_as_one_by_one(leaves);
}

TEST(Blake3LeavesTest, NonCanonicalWordsHashAsTheirValue) {
    const std::vector<std::vector<GoldilocksField>> a(
        16, std::vector<GoldilocksField>(135, GoldilocksField(GoldilocksField::ORDER + 5)));
    const std::vector<std::vector<GoldilocksField>> b(16, std::vector<GoldilocksField>(135, GoldilocksField(5)));
    EXPECT_EQ(batched(a), batched(b));
}

TEST(Blake3LeavesTest, MerkleTreeOverBatchedLeaves) {
    std::mt19937_64 rng(3);
    std::vector<std::vector<GoldilocksField>> leaves;
    for (std::size_t i = 0; i < 1024; ++i) leaves.push_back(random_leaf(139, rng));
    const auto tree = trovek::hash::merkle_tree::MerkleTree<H>::new_tree(leaves, 2);
    // The cap from one-by-one leaf digests and plain pair hashing.
    std::vector<H::Hash> layer;
    for (const auto& l : leaves) layer.push_back(H::hash_or_noop(l));
    while (layer.size() > 4) {
        std::vector<H::Hash> next;
        for (std::size_t k = 0; k < layer.size(); k += 2) next.push_back(H::hash_pair(layer[k], layer[k + 1]));
        layer = std::move(next);
    }
    EXPECT_EQ(tree.cap.hashes, layer);
}

}  // namespace
