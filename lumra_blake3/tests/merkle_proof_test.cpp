// MerkleProof: malformed proofs, opened-byte extraction, sibling ranges and
// sub-range chaining values against a direct recomputation from the data.
#include "lumra_blake3/merkle_proof.hpp"

#include <gtest/gtest.h>

#include "lumra_blake3/blake3_hasher.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_blake3/tests/test_support.hpp"
#include "platform/panic.hpp"

namespace lumra_blake3::merkle {
namespace {

using testing::random_bytes;
using testing::test_key;
// The exact error text that extract_bytes and compute_cv give when the opened chunks and the
// sibling records do not reach every byte asked for; the tests compare messages against it
// character for character.
constexpr const char* kNotCovered = "Not all required bytes covered by leaves";

// Chaining value of the BLAKE3 subtree over data[lo, hi), straight from the
// data: left part = largest power-of-two number of chunks leaving the right
// part non-empty.
Cv subtree_cv(const hasher::Blake3Hasher& h, const std::vector<std::uint8_t>& data, std::size_t lo, std::size_t hi) {
    // Base case: a range of at most one chunk is hashed as a chunk, with lo / CHUNK_LEN as its
    // counter, which is its position in the whole input (lo = 3072 gives counter 3), not 0.
    // Callers keep lo on a chunk boundary and hi above lo.
    if (hi - lo <= CHUNK_LEN) return h.chunk_cv(std::span(data).subspan(lo, hi - lo), lo / CHUNK_LEN);
    // Doubling stops at the largest power-of-two number of chunks strictly below the length: for
    // [0, 3072) left goes 1024 to 2048 and stops (0 + 4096 is not below 3072), giving [0, 2048)
    // and [2048, 3072); for [0, 2048) it stays 1024.
    std::size_t left = CHUNK_LEN;
    while (lo + 2 * left < hi) left *= 2;
    // The left value goes first; swapping the arguments gives a different parent value.
    return h.parent_cv(subtree_cv(h, data, lo, lo + left), subtree_cv(h, data, lo + left, hi));
}

// Every node range of BLAKE3's tree over [lo, hi).
void tree_nodes(std::size_t lo, std::size_t hi, std::vector<std::pair<std::size_t, std::size_t>>& out) {
    // Each node is recorded before its children, so the list runs parent, then the whole left
    // subtree, then the right one, with single chunks included.
    out.emplace_back(lo, hi);
    // A range of one chunk or less is a leaf of the BLAKE3 tree and ends the recursion.
    if (hi - lo <= CHUNK_LEN) return;
    // Same split as subtree_cv, so every range listed is a node whose value subtree_cv can
    // recompute.
    std::size_t left = CHUNK_LEN;
    while (lo + 2 * left < hi) left *= 2;
    tree_nodes(lo, lo + left, out);
    tree_nodes(lo + left, hi, out);
}

// Nine whole chunks under salt 21. The members are initialised in declaration order, so key and
// data are ready before tree is built from them.
class ProofFixture : public ::testing::Test {
protected:
    Key key = test_key(21);
    std::vector<std::uint8_t> data = random_bytes(9 * CHUNK_LEN, 21);
    MerkleTree tree{data, key};
    MerkleProof proof_of(std::vector<std::size_t> leaves) const { return tree.get_multileaf_proof(leaves); }
};

// Every inconsistency gives no root, never a crash and never the real root.
TEST_F(ProofFixture, MalformedProofsHaveNoRoot) {
    // Leaves 1, 4 and 5 of nine leave at least two siblings, which the sibling cases below remove,
    // copy or swap.
    const MerkleProof good = proof_of({1, 4, 5});
    ASSERT_EQ(good.compute_root(key), tree.root());
    ASSERT_GE(good.siblings.size(), 2u);

    // Each case pairs a label, shown by SCOPED_TRACE, with a change made to a fresh copy of the
    // good proof.
    struct Case {
        const char* what;
        std::function<void(MerkleProof&)> mutate;
    };
    const Case cases[] = {
        {"no leaves", [](MerkleProof& p) { p.leaf_indices.clear(), p.leaf_data.clear(); }},
        {"no indices", [](MerkleProof& p) { p.leaf_indices.clear(); }},
        {"index without data", [](MerkleProof& p) { p.leaf_data.pop_back(); }},
        {"data without index", [](MerkleProof& p) { p.leaf_indices.pop_back(); }},
        {"missing sibling", [](MerkleProof& p) { p.siblings.pop_back(); }},
        {"no siblings", [](MerkleProof& p) { p.siblings.clear(); }},
        {"surplus sibling", [](MerkleProof& p) { p.siblings.push_back(p.siblings.front()); }},
        {"index out of range", [](MerkleProof& p) { p.leaf_indices.back() = 9; }},
        {"huge index", [](MerkleProof& p) { p.leaf_indices.back() = std::numeric_limits<std::size_t>::max(); }},
        {"repeated index", [](MerkleProof& p) { p.leaf_indices = {1, 4, 4}; }},
        {"zero leaves", [](MerkleProof& p) { p.total_leaves = 0; }},
        {"one leaf", [](MerkleProof& p) { p.total_leaves = 1; }},
        {"extra opened leaf beyond total",
         [](MerkleProof& p) {
             // Index 40 is past total_leaves 9; its data entry is a copy of the first chunk, so
             // index and data counts still match and only the range check can reject it.
             p.leaf_indices.push_back(40);
             p.leaf_data.push_back(p.leaf_data[0]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so each failure comes from one change alone.
        MerkleProof p = good;
        c.mutate(p);
        EXPECT_EQ(p.compute_root(key), std::nullopt);
    }

    // Consistent shapes with wrong contents give a wrong root.
    const std::function<void(MerkleProof&)> wrong[] = {
        [](MerkleProof& p) { p.leaf_data[0][17] ^= 1; },
        [](MerkleProof& p) { std::swap(p.siblings[0], p.siblings[1]); },
        [](MerkleProof& p) { p.leaf_indices = {1, 5, 4}; },  // data no longer at its index
        [](MerkleProof& p) { p.total_leaves = 8; },
    };
    // Only inequality with the real root is required, so a nullopt result also passes here.
    for (const auto& mutate : wrong) {
        MerkleProof p = good;
        mutate(p);
        EXPECT_NE(p.compute_root(key), tree.root());
    }
    // Unsorted indices with matching data are fine.
    MerkleProof shuffled = good;
    // Indices and data are swapped together, so every chunk keeps its own index; only their order
    // in the proof changes.
    std::swap(shuffled.leaf_indices[0], shuffled.leaf_indices[2]);
    std::swap(shuffled.leaf_data[0], shuffled.leaf_data[2]);
    EXPECT_EQ(shuffled.compute_root(key), tree.root());
}

TEST(MerkleProof, OneLeafProofs) {
    const Key key = test_key(22);
    // One whole chunk: the proof has no siblings and total_leaves is 1.
    const MerkleTree tree(random_bytes(CHUNK_LEN, 22), key);
    const MerkleProof good = tree.get_multileaf_proof(std::vector<std::size_t>{0});
    EXPECT_EQ(good.compute_root(key), tree.root());
    MerkleProof with_sibling = good;
    // Any sibling in a one-leaf proof is surplus, whatever its value.
    with_sibling.siblings.push_back(tree.root());
    EXPECT_EQ(with_sibling.compute_root(key), std::nullopt);
    MerkleProof wrong_leaf = good;
    // Index 1 with total_leaves 1 lies outside the tree.
    wrong_leaf.leaf_indices = {1};
    EXPECT_EQ(wrong_leaf.compute_root(key), std::nullopt);
}

TEST_F(ProofFixture, LeafHashesAreChunkValuesInProofOrder) {
    // Leaves 0, 3 and 8 include the last chunk of the nine.
    const MerkleProof proof = proof_of({0, 3, 8});
    const auto hashes = proof.leaf_hashes(key);
    ASSERT_EQ(hashes.size(), 3u);
    // The k-th hash belongs to the k-th proof position, compared with the tree's leaf layer at
    // that position's index.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(hashes[k], tree.leaf_hashes()[proof.leaf_indices[k]]);
    MerkleProof short_data = proof;
    short_data.leaf_data.pop_back();
    // Two hashes after dropping one data entry: the count follows leaf_data, not leaf_indices.
    EXPECT_EQ(short_data.leaf_hashes(key).size(), 2u);
}

TEST_F(ProofFixture, ExtractBytes) {
    // both opens bytes [0, 2048), only1 opens [1024, 2048), and far opens chunks 0, 1 and 7.
    const MerkleProof both = proof_of({0, 1});
    const MerkleProof only1 = proof_of({1});
    const MerkleProof far = proof_of({0, 1, 7});
    auto expect_bytes = [&](const MerkleProof& p, std::size_t off, std::size_t n) {
        const auto r = p.extract_bytes(off, n);
        ASSERT_TRUE(r.has_value()) << off << "+" << n;
        // The bytes must equal the data at the same offset, whichever proof chunks they come from.
        EXPECT_TRUE(std::equal(r->begin(), r->end(), data.begin() + off, data.begin() + off + n));
    };
    auto expect_uncovered = [&](const MerkleProof& p, std::size_t off, std::size_t n) {
        const auto r = p.extract_bytes(off, n);
        ASSERT_FALSE(r.has_value()) << off << "+" << n;
        EXPECT_EQ(r.error().message(), kNotCovered);
    };
    // [1000, 1100) crosses from chunk 0 into chunk 1: covered by both, but not by only1, which
    // lacks bytes 1000 to 1023.
    expect_bytes(both, 1000, 100);
    expect_uncovered(only1, 1000, 100);
    expect_bytes(only1, 1024, 1024);
    expect_bytes(both, 0, 2048);
    // 2049 bytes reach one byte into chunk 2, which is not opened.
    expect_uncovered(both, 0, 2049);
    // [2000, 2100) runs from chunk 1 into chunk 2; far skips chunks 2 to 6.
    expect_uncovered(far, 2000, 100);
    // [7173, 8173) lies wholly inside chunk 7, which ends at 8192.
    expect_bytes(far, 7 * 1024 + 5, 1000);
    // A range ending at the largest size_t lies far past all nine chunks.
    expect_uncovered(far, std::numeric_limits<std::size_t>::max() - 10, 10);
    expect_uncovered(far, 0, std::numeric_limits<std::size_t>::max());
    // A zero-length request succeeds with no bytes, even at an offset only1 does not cover.
    EXPECT_TRUE(only1.extract_bytes(0, 0).value().empty());

    // A chunk opened twice fails wherever it overlaps the range, even with
    // identical copies; a repeat outside the range changes nothing.
    MerkleProof dup = proof_of({0, 7});
    // The copy is identical to the first opened chunk, so only the repetition can cause the
    // failures below.
    dup.leaf_indices.push_back(0);
    dup.leaf_data.push_back(dup.leaf_data[0]);
    expect_uncovered(dup, 0, 2048);
    expect_uncovered(dup, 0, 1024);
    // Even one byte of the twice-opened chunk is refused.
    expect_uncovered(dup, 1000, 1);
    expect_bytes(dup, 7 * 1024, 1024);
    // Huge indices do not wrap around onto low offsets.
    MerkleProof wrap = proof_of({0});
    wrap.leaf_indices = {std::size_t{1} << 54};  // 1024 * 2^54 wraps to 0 in 64 bits
    // Offset 0 is where the wrapped product would land, so this range shows whether the index is
    // taken as it stands.
    expect_uncovered(wrap, 0, 1024);
}

// Sibling ranges are the byte ranges of the subtrees whose values the proof
// carries, and compute_cv over any node of BLAKE3's tree either reproduces
// that node's value from the data or reports missing bytes.
TEST(MerkleProof, SiblingRangesAndSubtreeValues) {
    const Key key = test_key(23);
    const hasher::Blake3Hasher h(key);
    std::mt19937_64 rng(23);
    // Each size gets twelve random proofs from one generator, so the runs can be repeated.
    for (std::size_t chunks : {2u, 3u, 5u, 7u, 12u, 33u}) {
        const auto data = random_bytes(chunks * CHUNK_LEN, chunks);
        const MerkleTree tree(data, key);
        std::vector<std::pair<std::size_t, std::size_t>> nodes;
        tree_nodes(0, data.size(), nodes);
        for (int t = 0; t < 12; ++t) {
            // One to three indices, possibly repeated; get_multileaf_proof deduplicates them.
            std::vector<std::size_t> leaves(1 + rng() % 3);
            for (auto& l : leaves) l = rng() % chunks;
            const MerkleProof proof = tree.get_multileaf_proof(leaves);
            SCOPED_TRACE(fmt::format("chunks={} leaves={}", chunks, ::testing::PrintToString(proof.leaf_indices)));

            // One record per sibling, in sibling order, each pairing a byte range of the data with
            // the value the proof carries for it.
            const auto ranges = proof.compute_sibling_ranges(data.size());
            ASSERT_EQ(ranges.size(), proof.siblings.size());
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                EXPECT_EQ(ranges[i].cv, proof.siblings[i]);
                // Recomputing each range from the data must give the carried value, so every range
                // has to be a real BLAKE3 node.
                EXPECT_EQ(ranges[i].cv, subtree_cv(h, data, ranges[i].start, ranges[i].end))
                    << ranges[i].start << ".." << ranges[i].end;
            }

            // Every node either holds the start of an opened chunk or equals a recorded range, and
            // is then computable with its true value, or else reports missing bytes.
            for (const auto& [lo, hi] : nodes) {
                const bool opened = std::any_of(proof.leaf_indices.begin(), proof.leaf_indices.end(), [&](auto i) {
                    return i * CHUNK_LEN >= lo && i * CHUNK_LEN < hi;
                });
                const bool recorded = std::any_of(ranges.begin(), ranges.end(),
                                                  [&](const auto& r) { return r.start == lo && r.end == hi; });
                // compute_cv works from the opened chunks plus the records, with no access to the
                // rest of the data.
                const auto cv = proof.compute_cv(lo, hi, ranges, key);
                if (opened || recorded) {
                    ASSERT_TRUE(cv.has_value()) << lo << ".." << hi;
                    EXPECT_EQ(*cv, subtree_cv(h, data, lo, hi));
                } else {
                    ASSERT_FALSE(cv.has_value()) << lo << ".." << hi;
                    EXPECT_EQ(cv.error().message(), kNotCovered);
                }
            }
        }
    }
}

TEST(MerkleProof, ComputeCvSplitsLikeBlake3) {
    // [0, 3072) without a record: [0, 2048) and [2048, 3072), which the
    // records below provide with marker values.
    MerkleProof empty;
    const Key key = test_key(24);
    const hasher::Blake3Hasher h(key);
    // The marker values are not real chaining values; compute_cv uses recorded values as given, so
    // the result must be exactly their parent.
    Cv a{}, b{};
    a[0] = 1;
    b[0] = 2;
    const std::vector<SiblingRange> ranges = {{0, 2048, a}, {2048, 3072, b}};
    // With no exact record, [0, 3072) splits at 2048, as in subtree_cv, and finds each half as a
    // record.
    EXPECT_EQ(empty.compute_cv(0, 3072, ranges, key).value(), h.parent_cv(a, b));
    // An exact record wins over the split, the first one of several.
    Cv c{};
    c[0] = 3;
    const std::vector<SiblingRange> exact = {{0, 3072, c}, {0, 3072, a}};
    EXPECT_EQ(empty.compute_cv(0, 3072, exact, key).value(), c);
    // No record and nothing opened: a single chunk cannot be split further, so the bytes are
    // missing.
    EXPECT_EQ(empty.compute_cv(0, 1024, {}, key).error().message(), kNotCovered);
    // Out-of-contract ranges stop the call instead of recursing forever.
    EXPECT_THROW((void)empty.compute_cv(0, 0, {}, key), platform::Panic);
    EXPECT_THROW((void)empty.compute_cv(0, 500, {}, key), platform::Panic);
    EXPECT_THROW((void)empty.compute_cv(2048, 1024, {}, key), platform::Panic);
}

TEST(MerkleProof, SiblingRangesOfMalformedProofsNeverFail) {
    const MerkleTree tree(random_bytes(5 * CHUNK_LEN, 25), test_key());
    // Leaf 2 of five gives a proof with siblings to shrink below.
    MerkleProof p = tree.get_multileaf_proof(std::vector<std::size_t>{2});
    // A default proof has no siblings and so no records.
    EXPECT_TRUE(MerkleProof{}.compute_sibling_ranges(5 * CHUNK_LEN).empty());
    EXPECT_EQ(p.compute_sibling_ranges(5 * CHUNK_LEN).size(), p.siblings.size());
    // Fewer siblings than positions: records only while siblings last.
    MerkleProof fewer = p;
    fewer.siblings.resize(1);
    // With one sibling left, only the first position gets a record.
    EXPECT_EQ(fewer.compute_sibling_ranges(5 * CHUNK_LEN).size(), 1u);
    // Hostile indices and lengths.
    MerkleProof hostile = p;
    // An index at the largest size_t and a repeated index; these calls, with extreme data lengths,
    // need only return, and their results are not checked.
    hostile.leaf_indices = {std::numeric_limits<std::size_t>::max(), 3, 3};
    (void)hostile.compute_sibling_ranges(std::numeric_limits<std::size_t>::max());
    (void)hostile.compute_sibling_ranges(0);
}

TEST(MerkleProof, FromPartsValidatesInOrder) {
    const std::vector<std::uint8_t> leaf(1024, 7), short_leaf(1023, 7), root(32, 1), short_root(31, 1),
        sibling(32, 2), short_sibling(31, 2);
    struct Case {
        std::vector<std::vector<std::uint8_t>> leaves;
        std::vector<std::uint8_t> root;
        std::vector<std::vector<std::uint8_t>> siblings;
        const char* error;
    };
    // Each case breaks every part from its error onward, so the message shows which check runs
    // first: leaf data, then root, then siblings.
    const Case cases[] = {
        {{leaf, short_leaf}, short_root, {short_sibling}, "leaf data must be exactly 1024 bytes"},
        {{leaf}, short_root, {short_sibling}, "root must be exactly 32 bytes"},
        {{leaf}, root, {sibling, short_sibling}, "siblings entries must be exactly 32 bytes"},
    };
    for (const auto& c : cases) {
        // Indices {0} and total 1 are fixed; only lengths vary.
        const auto r = MerkleProof::from_parts(c.leaves, {0}, c.root, c.siblings, 1);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.error);
    }
    // Two leaves with three indices, a repeated index and total 3 are all accepted: from_parts
    // checks byte lengths only and copies the rest as given.
    const auto ok = MerkleProof::from_parts({leaf, leaf}, {5, 2, 5}, root, {sibling}, 3);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->leaf_indices, (std::vector<std::size_t>{5, 2, 5}));
    EXPECT_EQ(ok->total_leaves, 3u);
    // The last byte of a leaf, the first of the root and the last of a sibling show the whole
    // vectors were copied into the fixed-size fields.
    EXPECT_EQ(ok->leaf_data[1][1023], 7);
    EXPECT_EQ(ok->root[0], 1);
    EXPECT_EQ(ok->siblings.at(0)[31], 2);
}

}  // namespace
}  // namespace lumra_blake3::merkle
