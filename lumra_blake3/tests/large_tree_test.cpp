// A tree over a few MiB: root against the BLAKE3 library, the same layers on
// one thread as on the whole pool, and a proof across many tasks.
#include <gtest/gtest.h>

#include "lumra_blake3/digest.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_blake3/padding.hpp"
#include "lumra_blake3/tests/test_support.hpp"
#include "platform/pool.hpp"

namespace lumra_blake3::merkle {
namespace {

TEST(LargeTree, FewMebibytes) {
    const Key key = testing::test_key(41);
    const auto data = pad_to_chunk_boundary(testing::random_bytes(3 * 1024 * 1024 + 5, 41));
    const MerkleTree tree(data, key);
    EXPECT_EQ(tree.root(), hasher::blake3_digest(data, key));

    std::optional<MerkleTree> single;
    platform::pool::run_limited(1, [&] { single.emplace(data, key); });
    EXPECT_EQ(single->layers(), tree.layers());

    const std::vector<std::size_t> rows = {0, 1500, 1501, 3072};
    const auto leaves = MerkleTree::compute_leaf_indices_from_rows(rows, {3073, 1024});
    const MerkleProof proof = tree.get_multileaf_proof(leaves);
    EXPECT_EQ(proof.compute_root(key), tree.root());
}

}  // namespace
}  // namespace lumra_blake3::merkle
