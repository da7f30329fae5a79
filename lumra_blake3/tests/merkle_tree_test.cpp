// MerkleTree: roots against the BLAKE3 library, layer shapes, proofs of every
// leaf subset of small trees, and the row-to-chunk mapping.
#include "lumra_blake3/merkle_tree.hpp"

#include <set>

#include <gtest/gtest.h>

#include "lumra_blake3/blake3_hasher.hpp"
#include "lumra_blake3/digest.hpp"
#include "lumra_blake3/padding.hpp"
#include "lumra_blake3/tests/test_support.hpp"
#include "platform/panic.hpp"

namespace lumra_blake3::merkle {
namespace {

using testing::random_bytes;
using testing::test_key;

// Runs f and returns the message of the platform::Panic it throws; other exceptions pass through,
// and "<no panic>" makes a call that returns fail the comparison with a readable value.
template <class F>
std::string panic_message(F&& f) {
    try {
        f();
    } catch (const platform::Panic& p) {
        return p.message();
    }
    return "<no panic>";
}

TEST(MerkleTree, RootIsTheLibraryKeyedHash) {
    const Key key = test_key(11);
    // Sizes at and one past chunk boundaries, up to 64 chunks and one byte more; each size seeds
    // its own data.
    for (std::size_t n : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 2049u, 65536u, 65537u}) {
        SCOPED_TRACE(n);
        const auto raw = random_bytes(n, n);
        // The tree is built over the padded bytes, so the root is compared with the library hash
        // of those same bytes.
        const auto padded = pad_to_chunk_boundary(raw);
        const MerkleTree tree(padded, key);
        if (n == 0) {
            // Empty data still has one layer, an empty leaf layer, and root() panics instead of
            // returning a value.
            ASSERT_EQ(tree.layers().size(), 1u);
            EXPECT_TRUE(tree.leaf_hashes().empty());
            EXPECT_EQ(panic_message([&] { (void)tree.root(); }), "Merkle tree over empty data has no root");
            continue;
        }
        EXPECT_EQ(tree.root(), hasher::blake3_digest(padded, key));
        EXPECT_EQ(tree.data(), padded);
        EXPECT_EQ(tree.key(), key);
        // The identity does not need the padding.
        EXPECT_EQ(MerkleTree(raw, key).root(), hasher::blake3_digest(raw, key));
    }
}

TEST(MerkleTree, LayerSizesHalveDownToTheRoot) {
    for (std::size_t chunks : {2u, 3u, 5u, 8u, 9u, 100u}) {
        SCOPED_TRACE(chunks);
        // Whole chunks only, so layer 0 has exactly one value per chunk.
        const MerkleTree tree(random_bytes(chunks * CHUNK_LEN, chunks), test_key());
        std::size_t expected = chunks;
        for (std::size_t i = 0; i + 1 < tree.layers().size(); ++i) {
            EXPECT_EQ(tree.layers()[i].size(), expected);
            // Each layer has half the nodes of the one below, rounded up (9, 5, 3, 2, 1), since an
            // odd last node is carried up.
            expected = (expected + 1) / 2;
        }
        EXPECT_EQ(tree.layers().back().size(), 1u);
        // The loop skips the top layer, so its single root and the two nodes beneath it are
        // checked separately.
        EXPECT_EQ(tree.layers()[tree.layers().size() - 2].size(), 2u);
    }
}

TEST(MerkleTree, CheckedFactoryRejectsKeyLength) {
    const std::vector<std::uint8_t> short_key(31, 1);
    // create is the checked form: a 31-byte key gives an error value naming the length it got,
    // rather than a panic.
    const auto bad = MerkleTree::create({1, 2, 3}, short_key);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "key must be exactly 32 bytes, got 31");
    const Key key = test_key();
    const auto good = MerkleTree::create({1, 2, 3}, key);
    ASSERT_TRUE(good.has_value());
    // A valid key gives the same root as the constructor.
    EXPECT_EQ(good->root(), MerkleTree({1, 2, 3}, key).root());
}

TEST(MerkleTree, OneChunkTree) {
    const Key key = test_key(12);
    for (std::size_t n : {1u, 100u, 1024u}) {
        SCOPED_TRACE(n);
        const auto data = random_bytes(n, n);
        const MerkleTree tree(data, key);
        ASSERT_EQ(tree.layers().size(), 1u);
        // With one chunk, the single leaf value is the library digest itself, so the tree has no
        // further layers.
        EXPECT_EQ(tree.leaf_hashes(), Layer{hasher::blake3_digest(data, key)});
        const MerkleProof proof = tree.get_multileaf_proof(std::vector<std::size_t>{0});
        EXPECT_TRUE(proof.siblings.empty());
        EXPECT_EQ(proof.total_leaves, 1u);
        EXPECT_EQ(proof.root, tree.root());
        ASSERT_EQ(proof.leaf_data.size(), 1u);
        const auto padded = pad_to_chunk_boundary(data);
        // The opened chunk is the padded data, a full CHUNK_LEN bytes even for one byte of input.
        EXPECT_TRUE(std::equal(padded.begin(), padded.end(), proof.leaf_data[0].begin(), proof.leaf_data[0].end()));
        // The opened chunk is zero-filled: it hashes to the root only when the
        // data was a whole chunk.
        EXPECT_EQ(proof.compute_root(key) == tree.root(), n == CHUNK_LEN);
    }
}

TEST(MerkleTree, EmptyTreeRefusesEveryProof) {
    const MerkleTree tree({}, test_key());
    // With no leaves, index 0 is already out of bounds.
    EXPECT_EQ(panic_message([&] { tree.get_multileaf_proof(std::vector<std::size_t>{0}); }), "leaf index out of bounds");
    // An empty request is refused with its own message, even on an empty tree.
    EXPECT_EQ(panic_message([&] { tree.get_multileaf_proof({}); }), "leaf_indices must be non-empty");
}

TEST(MerkleTree, ProofRequestErrors) {
    const MerkleTree tree(random_bytes(3 * CHUNK_LEN, 1), test_key());
    EXPECT_EQ(panic_message([&] { tree.get_multileaf_proof({}); }), "leaf_indices must be non-empty");
    // One bad index makes the whole request panic, even though index 0 is valid.
    EXPECT_EQ(panic_message([&] { tree.get_multileaf_proof(std::vector<std::size_t>{0, 3}); }),
              "leaf index out of bounds");
}

TEST(MerkleTree, ThreeChunkProofs) {
    const Key key = test_key(13);
    const auto data = random_bytes(3 * CHUNK_LEN, 2);
    const MerkleTree tree(data, key);
    const auto& l0 = tree.layers()[0];
    const hasher::Blake3Hasher h(key);
    struct Case {
        std::vector<std::size_t> request, indices;
        std::vector<Cv> siblings;
    };
    // BLAKE3 splits three chunks into [0, 2048) and chunk 2, so leaf 2's only sibling is the
    // parent of chunks 0 and 1. Siblings run from the leaf upward (leaf 0 needs l0[1], then
    // l0[2]), and a request of {2, 0, 2} is sorted and deduplicated to {0, 2}.
    const Case cases[] = {
        {{2}, {2}, {h.parent_cv(l0[0], l0[1])}},
        {{0, 2}, {0, 2}, {l0[1]}},
        {{0, 1, 2}, {0, 1, 2}, {}},
        {{2, 0, 2}, {0, 2}, {l0[1]}},
        {{0}, {0}, {l0[1], l0[2]}},
        {{1}, {1}, {l0[0], l0[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.request));
        const MerkleProof proof = tree.get_multileaf_proof(c.request);
        EXPECT_EQ(proof.leaf_indices, c.indices);
        EXPECT_EQ(proof.siblings, c.siblings);
        EXPECT_EQ(proof.total_leaves, 3u);
        EXPECT_EQ(proof.compute_root(key), tree.root());
    }
}

// Every non-empty leaf subset of small trees, and random subsets of larger
// ones: the proof opens the right chunks, recomputes the root, and one sibling
// fewer or more breaks it.
TEST(MerkleTree, ProofsOfLeafSubsetsRecomputeTheRoot) {
    const Key key = test_key(14);
    std::mt19937_64 rng(99);
    for (std::size_t chunks : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u, 33u, 64u, 65u, 100u, 257u}) {
        // A single chunk is made 24 bytes short and padded to a whole chunk, so its opened chunk
        // still hashes to the root.
        const auto data = random_bytes(chunks * CHUNK_LEN - (chunks > 1 ? 0 : 24), chunks);
        const auto padded = pad_to_chunk_boundary(data);
        const MerkleTree tree(padded, key);
        std::vector<std::vector<std::size_t>> subsets;
        if (chunks <= 9) {
            // Up to nine chunks, every non-empty subset (2^chunks - 1 masks); bit i of the mask
            // selects leaf i.
            for (std::size_t mask = 1; mask < (1u << chunks); ++mask) {
                std::vector<std::size_t> s;
                for (std::size_t i = 0; i < chunks; ++i) {
                    if (mask >> i & 1) s.push_back(i);
                }
                subsets.push_back(s);
            }
        } else {
            for (int t = 0; t < 40; ++t) {
                // Larger trees get 40 random requests of one to six indices, repeats allowed.
                std::vector<std::size_t> s(1 + rng() % 6);
                for (auto& i : s) i = rng() % chunks;
                subsets.push_back(s);
            }
        }
        for (const auto& s : subsets) {
            SCOPED_TRACE(fmt::format("chunks={} leaves={}", chunks, ::testing::PrintToString(s)));
            MerkleProof proof = tree.get_multileaf_proof(s);
            const std::set<std::size_t> distinct(s.begin(), s.end());
            // The proof's indices are the request sorted and deduplicated.
            ASSERT_EQ(proof.leaf_indices, std::vector<std::size_t>(distinct.begin(), distinct.end()));
            for (std::size_t k = 0; k < proof.leaf_indices.size(); ++k) {
                ASSERT_TRUE(std::equal(proof.leaf_data[k].begin(), proof.leaf_data[k].end(),
                                       padded.begin() + proof.leaf_indices[k] * CHUNK_LEN));
            }
            ASSERT_EQ(proof.compute_root(key), tree.root());
            // The same proof under another key must not give the root.
            ASSERT_NE(proof.compute_root(test_key(15)), tree.root());
            if (!proof.siblings.empty()) {
                MerkleProof fewer = proof;
                fewer.siblings.pop_back();
                EXPECT_EQ(fewer.compute_root(key), std::nullopt);
            }
            // The proof itself gets a surplus sibling here, as it is not used again.
            proof.siblings.push_back(tree.root());
            EXPECT_EQ(proof.compute_root(key), std::nullopt);
        }
    }
}

TEST(MerkleTree, PartlyFilledLastChunkDoesNotReproduceTheRoot) {
    const Key key = test_key(16);
    // The third chunk holds only 10 bytes, so the opened chunk is zero-filled.
    const MerkleTree tree(random_bytes(2 * CHUNK_LEN + 10, 3), key);
    const auto proof = tree.get_multileaf_proof(std::vector<std::size_t>{2});
    // The recomputed value exists but differs, as the zero fill changes the chunk's hash.
    EXPECT_NE(proof.compute_root(key), tree.root());
    EXPECT_TRUE(proof.compute_root(key).has_value());
}

TEST(MerkleTree, LeafIndicesFromRows) {
    struct Case {
        std::vector<std::size_t> rows;
        std::size_t cols;
        std::vector<std::size_t> chunks;
    };
    // Row r covers bytes [r * cols, (r + 1) * cols): row 3 of 300 is bytes 900 to 1199, chunks 0
    // and 1; row 2 of 4096 is bytes 8192 to 12287, chunks 8 to 11. Results come out sorted and
    // distinct, and zero columns give no chunks.
    const Case cases[] = {
        {{0}, 300, {0}},
        {{3}, 300, {0, 1}},
        {{5, 0}, 300, {0, 1}},
        {{}, 300, {}},
        {{0, 0, 1}, 1024, {0, 1}},
        {{2}, 4096, {8, 9, 10, 11}},
        {{7}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rows));
        EXPECT_EQ(MerkleTree::compute_leaf_indices_from_rows(c.rows, {10, c.cols}), c.chunks);
    }
    // Against a byte-by-byte count.
    std::mt19937_64 rng(5);
    for (int t = 0; t < 200; ++t) {
        // These random cases pass 0 as the first field while using rows up to 49, and are compared
        // with a count that does not use that field.
        const std::size_t cols = 1 + rng() % 3000;
        std::vector<std::size_t> rows(rng() % 5);
        for (auto& r : rows) r = rng() % 50;
        std::set<std::size_t> expected;
        for (std::size_t r : rows) {
            // Slow but direct: every byte of every requested row, mapped to its chunk.
            for (std::size_t b = r * cols; b < (r + 1) * cols; ++b) expected.insert(b / CHUNK_LEN);
        }
        ASSERT_EQ(MerkleTree::compute_leaf_indices_from_rows(rows, {0, cols}),
                  std::vector<std::size_t>(expected.begin(), expected.end()));
    }
    const std::vector<std::size_t> huge{std::numeric_limits<std::size_t>::max()};
    // Row SIZE_MAX times 2^20 columns does not fit in size_t; the call panics instead of returning
    // chunks.
    EXPECT_THROW(MerkleTree::compute_leaf_indices_from_rows(huge, {1, 1u << 20}), platform::Panic);
}

}  // namespace
}  // namespace lumra_blake3::merkle
