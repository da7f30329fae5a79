// Chunk-level steps of the keyed tree: the own compression against the BLAKE3
// library (one-chunk keyed hashes, tree identity), every SIMD level of the
// batched routines against the portable reference, and layer shapes.
#include "lumra_blake3/blake3_hasher.hpp"

#include <gtest/gtest.h>

#include "lumra_blake3/digest.hpp"
#include "lumra_blake3/padding.hpp"
#include "lumra_blake3/tests/test_support.hpp"
#include "platform/panic.hpp"

namespace lumra_blake3::hasher {
namespace {

using testing::random_bytes;
using testing::test_key;

std::span<const std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::size_t off, std::size_t n) {
    return std::span<const std::uint8_t>(v).subspan(off, n);
}

// Layer 0 by the per-chunk rule alone.
std::vector<Cv> reference_chunks(const Blake3Hasher& h, const std::vector<std::uint8_t>& data) {
    std::vector<Cv> out;
    for (std::size_t off = 0; off < data.size(); off += CHUNK_LEN) {
        out.push_back(h.chunk_cv(slice(data, off, std::min(CHUNK_LEN, data.size() - off)), off / CHUNK_LEN));
    }
    return out;
}

// Root of the pairing tree built with parent_cv only.
Cv reference_root(const Blake3Hasher& h, std::vector<Cv> layer) {
    while (layer.size() > 2) {
        std::vector<Cv> next;
        for (std::size_t i = 0; i + 1 < layer.size(); i += 2) next.push_back(h.parent_cv(layer[i], layer[i + 1]));
        if (layer.size() % 2 == 1) next.push_back(layer.back());
        layer = std::move(next);
    }
    return h.root_merge(layer[0], layer[1]);
}

TEST(Blake3Hasher, ContextFields) {
    const Key key = test_key();
    const Blake3Hasher h(key);
    EXPECT_EQ(h.flags(), KEYED_HASH);
    ASSERT_TRUE(h.key().has_value());
    EXPECT_EQ(*h.key(), key);
    EXPECT_EQ(h.key_words()[0], 0x18110a03u);  // key bytes 3, 10, 17, 24 read little-endian
    EXPECT_EQ(h.platform(), detect_platform());
}

TEST(Blake3Hasher, OneChunkKeyedHashMatchesLibrary) {
    const Key key = test_key(1);
    const Blake3Hasher h(key);
    const auto data = random_bytes(CHUNK_LEN, 1);
    for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 128u, 1000u, 1023u, 1024u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(h.keyed_hash_one_chunk(slice(data, 0, n)), blake3_digest(slice(data, 0, n), key));
    }
    EXPECT_THROW(h.keyed_hash_one_chunk(random_bytes(CHUNK_LEN + 1, 2)), platform::Panic);
    EXPECT_THROW(h.chunk_cv(random_bytes(CHUNK_LEN + 1, 2), 0), platform::Panic);
}

TEST(Blake3Hasher, ChunkValueDependsOnRootFlagAndCounter) {
    const Key key = test_key(2);
    const Blake3Hasher h(key);
    const auto data = random_bytes(CHUNK_LEN, 3);
    const Cv as_chunk0 = h.chunk_cv(data, 0);
    EXPECT_NE(as_chunk0, blake3_digest(data, key));
    EXPECT_NE(as_chunk0, h.chunk_cv(data, 1));
    // Counters above 32 bits reach the high counter word.
    EXPECT_NE(h.chunk_cv(data, 1ull << 32), as_chunk0);
}

// For every length, the pairing tree over the chunk values is BLAKE3's tree.
TEST(Blake3Hasher, TreeIdentityAgainstLibrary) {
    const Key key = test_key(3);
    const Blake3Hasher h(key);
    for (std::size_t n : {1025u, 2048u, 2049u, 3072u, 4097u, 5u * 1024 + 1, 7u * 1024, 65536u, 65537u, 200000u}) {
        SCOPED_TRACE(n);
        const auto data = random_bytes(n, n);
        const auto layer = h.hash_chunks(data);
        ASSERT_EQ(layer.size(), (n + CHUNK_LEN - 1) / CHUNK_LEN);
        EXPECT_EQ(reference_root(h, layer), blake3_digest(data, key));
    }
}

TEST(Blake3Hasher, ThreeChunksRootFromParentAndCarriedChunk) {
    const Key key = test_key(4);
    const Blake3Hasher h(key);
    const auto data = random_bytes(2049, 5);
    const Cv c0 = h.chunk_cv(slice(data, 0, 1024), 0);
    const Cv c1 = h.chunk_cv(slice(data, 1024, 1024), 1);
    const Cv c2 = h.chunk_cv(slice(data, 2048, 1), 2);
    EXPECT_EQ(h.root_merge(h.parent_cv(c0, c1), c2), blake3_digest(data, key));
}

TEST(Blake3Hasher, HashChunksOfPartialLastChunk) {
    const Blake3Hasher h(test_key(5));
    const auto d1025 = random_bytes(1025, 6);
    const auto l1025 = h.hash_chunks(d1025);
    ASSERT_EQ(l1025.size(), 2u);
    EXPECT_EQ(l1025[1], h.chunk_cv(slice(d1025, 1024, 1), 1));

    // Two tasks; the second holds only the 1-byte chunk 64.
    const auto d65537 = random_bytes(65537, 7);
    const auto l65537 = h.hash_chunks(d65537);
    ASSERT_EQ(l65537.size(), 65u);
    EXPECT_EQ(l65537[64], h.chunk_cv(slice(d65537, 65536, 1), 64));

    EXPECT_TRUE(h.hash_chunks({}).empty());
}

// The batched routines of every SIMD level equal the per-chunk and per-parent
// rules, across task boundaries and with a partial last chunk.
TEST(Blake3Hasher, EverySimdLevelMatchesPortableRules) {
    const Key key = test_key(6);
    const Blake3Hasher reference(key, Platform::Portable);
    for (std::size_t n : {1u, 1024u, 1025u, 8u * 1024 + 100, 65536u, 65537u, 3u * 65536 + 17u * 1024 + 513}) {
        const auto data = random_bytes(n, n + 1);
        const auto expected = reference_chunks(reference, data);
        for (Platform p : supported_platforms()) {
            SCOPED_TRACE(fmt::format("n={} platform={}", n, platform_name(p)));
            const Blake3Hasher h(key, p);
            EXPECT_EQ(h.hash_chunks(data), expected);
        }
    }
    for (std::size_t nodes : {1u, 2u, 3u, 17u, 1024u, 1025u, 3001u}) {
        std::vector<Cv> layer(nodes);
        for (std::size_t i = 0; i < nodes; ++i) layer[i] = reference.chunk_cv(random_bytes(8, i), i);
        std::vector<Cv> expected;
        for (std::size_t i = 0; i + 1 < nodes; i += 2) expected.push_back(reference.parent_cv(layer[i], layer[i + 1]));
        if (nodes % 2 == 1) expected.push_back(layer.back());
        for (Platform p : supported_platforms()) {
            SCOPED_TRACE(fmt::format("nodes={} platform={}", nodes, platform_name(p)));
            EXPECT_EQ(Blake3Hasher(key, p).combine_layer(layer), expected);
        }
    }
}

TEST(Blake3Hasher, CombineLayerShapes) {
    const Blake3Hasher h(test_key(7));
    std::vector<Cv> nodes(5);
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i] = h.chunk_cv(random_bytes(4, i), i);
    EXPECT_EQ(h.combine_layer(std::span(nodes).first(1)), std::vector<Cv>{nodes[0]});
    EXPECT_EQ(h.combine_layer(std::span(nodes).first(3)),
              (std::vector<Cv>{h.parent_cv(nodes[0], nodes[1]), nodes[2]}));
    EXPECT_EQ(h.combine_layer(nodes).size(), 3u);
    EXPECT_TRUE(h.combine_layer({}).empty());
}

TEST(Blake3Hasher, UnsupportedPlatformIsRefused) {
    if (detect_platform() == Platform::AVX512) GTEST_SKIP() << "every level is supported here";
    EXPECT_THROW(Blake3Hasher(test_key(), Platform::AVX512), platform::Panic);
}

// The pooled keyed hash against the library's one-shot digest: no chunk,
// one chunk, one task of subtrees and a partial last task (odd counts and
// lengths that are not whole chunks).
TEST(Blake3Hasher, PooledKeyedHashMatchesLibrary) {
    const Key key = test_key(2);
    const Blake3Hasher h(key);
    const std::size_t task = 256 * CHUNK_LEN;
    const auto data = random_bytes(3 * task + 5 * CHUNK_LEN + 17, 9);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, CHUNK_LEN, CHUNK_LEN + 1, 3 * CHUNK_LEN, task - 1, task,
                          task + 1, task + CHUNK_LEN, 2 * task, 3 * task + CHUNK_LEN, data.size()}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(h.keyed_hash(slice(data, 0, n)), blake3_digest(slice(data, 0, n), key));
    }
    EXPECT_THROW(h.subtree_cv(data, 3, 3), platform::Panic);
    EXPECT_THROW(h.subtree_cv(data, 0, 257), platform::Panic);
}

// The root from subtree nodes computed apart (as the miner computes them
// where it draws the data) against the library: two and three subtrees, a
// short last subtree, a last subtree of one partial chunk; fewer than two
// nodes are refused.
TEST(Blake3Hasher, RootFromSubtreesMatchesLibrary) {
    const Key key = test_key(3);
    const Blake3Hasher h(key);
    const std::size_t task = Blake3Hasher::kSubtreeChunks * CHUNK_LEN;
    const auto data = random_bytes(5 * task, 10);
    for (std::size_t n : {task + 1, task + CHUNK_LEN, 2 * task, 2 * task + 3 * CHUNK_LEN + 5, 5 * task}) {
        SCOPED_TRACE(n);
        const auto bytes = slice(data, 0, n);
        const std::size_t chunks = (n + CHUNK_LEN - 1) / CHUNK_LEN;
        std::vector<Cv> nodes;
        for (std::size_t c = 0; c < chunks; c += Blake3Hasher::kSubtreeChunks) {
            nodes.push_back(h.subtree_cv(bytes, c, std::min(chunks, c + Blake3Hasher::kSubtreeChunks)));
        }
        EXPECT_EQ(h.keyed_hash_from_subtrees(nodes), blake3_digest(bytes, key));
    }
    const std::vector<Cv> one(1);
    EXPECT_THROW(h.keyed_hash_from_subtrees(one), platform::Panic);
}

// Batched 64-byte keyed hashes at every SIMD level against the library's
// digest, over counts around the batch widths.
TEST(Blake3Hasher, BatchedBlockHashesMatchLibrary) {
    const Key key = test_key(3);
    const auto data = random_bytes(64 * 40, 4);
    std::vector<const std::uint8_t*> messages;
    for (std::size_t i = 0; i < 40; ++i) messages.push_back(data.data() + 64 * i);
    for (const Platform p : supported_platforms()) {
        const Blake3Hasher h(key, p);
        for (std::size_t count : {0u, 1u, 7u, 16u, 17u, 40u}) {
            SCOPED_TRACE(::testing::Message() << platform_name(p) << " count " << count);
            std::vector<std::uint8_t> out(32 * count + 32, 0xaa);
            h.keyed_hash_blocks(messages.data(), count, out.data());
            for (std::size_t i = 0; i < count; ++i) {
                const Digest d = blake3_digest(slice(data, 64 * i, 64), key);
                ASSERT_TRUE(std::equal(d.begin(), d.end(), out.begin() + 32 * i)) << i;
            }
            EXPECT_TRUE(std::all_of(out.end() - 32, out.end(), [](auto b) { return b == 0xaa; }));
        }
    }
}

TEST(PadToChunkBoundary, Lengths) {
    struct Case {
        std::size_t in, out;
    };
    for (const auto& c : {Case{0, 0}, Case{1, 1024}, Case{1023, 1024}, Case{1024, 1024}, Case{1025, 2048},
                          Case{4096, 4096}, Case{4097, 5120}}) {
        SCOPED_TRACE(c.in);
        const auto data = random_bytes(c.in, c.in);
        const auto padded = merkle::pad_to_chunk_boundary(data);
        ASSERT_EQ(padded.size(), c.out);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), padded.begin()));
        EXPECT_TRUE(std::all_of(padded.begin() + c.in, padded.end(), [](auto b) { return b == 0; }));
    }
}

}  // namespace
}  // namespace lumra_blake3::hasher
