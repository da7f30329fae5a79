// Blake3Hasher: the keyed hashing context of the chunk Merkle tree.
//
// It performs the chunk-level steps of BLAKE3's own tree in keyed mode:
// chunk chaining values with the chunk counter set to the chunk's index,
// non-root parent merges and the root merge. Built level by level from the
// left (odd last node carried up unchanged), these steps give exactly the
// BLAKE3 keyed hash of the data, so a commitment made by one keyed hash can be
// opened chunk by chunk.
//
// A context is small, immutable after construction, and shared read-only by
// the worker tasks of hash_chunks and combine_layer.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "lumra_blake3/common.hpp"
#include "lumra_blake3/compress.hpp"
#include "lumra_blake3/simd.hpp"

namespace lumra_blake3::hasher {

class Blake3Hasher {
public:
    // A keyed context; the SIMD level is the widest one the processor has.
    explicit Blake3Hasher(const Key& key);
    // A keyed context with an explicit SIMD level (tests, benchmarks).
    // Throws platform::Panic when the processor lacks that level.
    Blake3Hasher(const Key& key, Platform platform);

    const CvWords& key_words() const { return key_words_; }
    const std::optional<Key>& key() const { return key_; }
    Platform platform() const { return platform_; }
    std::uint8_t flags() const { return flags_; }

    // Chaining values of all chunks of `data` in chunk order (layer 0 of a
    // tree): ceil(len / 1024) values, none for empty data. One worker-pool
    // task per 64 chunks; whole chunks go through the batched routine, a
    // partial last chunk through chunk_cv.
    std::vector<Cv> hash_chunks(std::span<const std::uint8_t> data) const;

    // The next layer up: pairs (0, 1), (2, 3), ... become their non-root
    // parent merge, an odd last node is carried up unchanged.
    std::vector<Cv> combine_layer(std::span<const Cv> layer) const;

    // The serial steps of the two above, for callers that split the work
    // themselves: chaining values of chunks [begin, end) of `data` into
    // out[0 .. end - begin), and parent merges of the pairs [begin, end) of
    // `layer` (nodes 2p and 2p + 1) into out[0 .. end - begin).
    void hash_chunk_range(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end, Cv* out) const;
    void combine_pair_range(std::span<const Cv> layer, std::size_t begin, std::size_t end, Cv* out) const;

    // Chaining value of one chunk (1 to 1024 bytes) at byte offset
    // chunk_index * 1024 of the committed data. Never carries ROOT.
    Cv chunk_cv(std::span<const std::uint8_t> chunk, std::uint64_t chunk_index) const;

    // Parent node of two children, not the root.
    Cv parent_cv(const Cv& left, const Cv& right) const;
    // Parent node that is the root: the keyed hash of the data under it.
    Cv root_merge(const Cv& left, const Cv& right) const;

    // BLAKE3 keyed hash of data of at most 1024 bytes (chunk 0 with ROOT on
    // its last block). Throws platform::Panic for longer data.
    Cv keyed_hash_one_chunk(std::span<const std::uint8_t> data) const;

    // Keyed hashes of `count` messages of exactly 64 bytes each, batched
    // through the SIMD routine: out + 32 i receives the hash of messages[i]
    // (what keyed_hash_one_chunk gives for each).
    void keyed_hash_blocks(const std::uint8_t* const* messages, std::size_t count, std::uint8_t* out) const;

    // BLAKE3 keyed hash of data of any length on the worker pool: tasks of
    // 256 chunks each reduce their aligned subtree to one node, and the few
    // subtree nodes are merged on the calling thread.
    Cv keyed_hash(std::span<const std::uint8_t> data) const;

    // Chunks under one subtree node of keyed_hash's first pass.
    static constexpr std::size_t kSubtreeChunks = 256;

    // The keyed hash of data of more than kSubtreeChunks chunks from the
    // nodes of its subtrees of kSubtreeChunks chunks in order (subtree_cv of
    // each, the last one possibly shorter): what keyed_hash gives, for
    // callers that hash the subtrees where the data is written. Throws
    // platform::Panic for fewer than two nodes.
    Cv keyed_hash_from_subtrees(std::span<const Cv> subtrees) const;

    // The node over chunks [begin, end) of `data` (not the root), by the
    // level-by-level pairing with an odd last node carried up: for an
    // aligned power-of-two range that is the range's subtree node, for a
    // range that ends with the data the right edge of the tree. At most 256
    // chunks; throws platform::Panic for an empty or wider range.
    Cv subtree_cv(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end) const;

private:
    CvWords key_words_;
    std::optional<Key> key_;
    Platform platform_;
    std::uint8_t flags_ = KEYED_HASH;
};

}  // namespace lumra_blake3::hasher
