// MerkleProof: a multi-leaf opening of a keyed chunk Merkle tree.
//
// It carries the opened 1024-byte chunks, their indices, the number of leaves
// of the tree, the tree's root and the fewest sibling chaining values needed
// to recompute that root. Siblings are listed level by level from the leaves
// up, and within a level by ascending node index (see MerkleTree); every
// method that walks the tree consumes them in exactly that order.
//
// A proof is a plain value: it may come from a peer, so nothing in it is
// trusted. compute_root rejects inconsistent proofs with no value, the other
// methods never read outside what they were given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumra_blake3/common.hpp"
#include "platform/error.hpp"

namespace lumra_blake3::merkle {

using hasher::Cv;
using hasher::Key;

// A byte range [start, end) of the committed data and the chaining value of
// the subtree over it.
struct SiblingRange {
    std::size_t start = 0;
    std::size_t end = 0;
    Cv cv{};
    friend bool operator==(const SiblingRange&, const SiblingRange&) = default;
};

struct MerkleProof {
    // Opened chunks, each exactly 1024 bytes (zero-filled past the data's end).
    std::vector<Chunk> leaf_data;
    // Their chunk indices, one per leaf_data entry.
    std::vector<std::size_t> leaf_indices;
    // Number of leaves of the tree (its layer 0).
    std::size_t total_leaves = 0;
    Cv root{};
    std::vector<Cv> siblings;

    friend bool operator==(const MerkleProof&, const MerkleProof&) = default;

    // Builds a proof from loosely typed parts (the host's byte strings),
    // checking in this order that every leaf is 1024 bytes ("leaf data must be
    // exactly 1024 bytes"), the root is 32 bytes ("root must be exactly 32
    // bytes") and every sibling is 32 bytes ("siblings entries must be exactly
    // 32 bytes"). The values are kept unchanged: indices are neither sorted
    // nor checked.
    static platform::Result<MerkleProof> from_parts(const std::vector<std::vector<std::uint8_t>>& leaf_data,
                                                    std::vector<std::size_t> leaf_indices,
                                                    std::span<const std::uint8_t> root,
                                                    const std::vector<std::vector<std::uint8_t>>& siblings,
                                                    std::size_t total_leaves);

    // The root recomputed from the opened chunks and the siblings, every merge
    // keyed with `key`. None for an inconsistent proof: no opened leaf, leaf
    // data and indices of different counts, a repeated index, an index not
    // below total_leaves, missing or surplus siblings, a one-leaf proof with
    // siblings. The opened chunks are hashed in parallel on the worker pool.
    std::optional<Cv> compute_root(const Key& key) const;

    // The chunk chaining value of every opened chunk (counter = its index,
    // over all 1024 bytes), in proof order; as many as the shorter of
    // leaf_data and leaf_indices. Computed in parallel on the worker pool.
    std::vector<Cv> leaf_hashes(const Key& key) const;

    // The n committed bytes at `offset`, assembled from the opened chunks.
    // Fails with "Not all required bytes covered by leaves" unless the opened
    // chunks cover every byte exactly once: a chunk index opened twice fails
    // when that chunk overlaps the range. n = 0 gives empty bytes.
    platform::Result<std::vector<std::uint8_t>> extract_bytes(std::size_t offset, std::size_t n) const;

    // For each sibling, the byte range of the committed data (of data_len
    // bytes) that its subtree covers, by replaying the order in which the
    // siblings were emitted. Never fails; a proof whose siblings do not fit
    // the replay gets records only for the positions that do.
    std::vector<SiblingRange> compute_sibling_ranges(std::size_t data_len) const;

    // Chaining value of the subtree over the chunk-aligned range [start, end):
    // a matching record of `ranges`, else the opened chunk (for one chunk),
    // else the non-root merge of the BLAKE3 left/right split. Fails with
    // "Not all required bytes covered by leaves" when a needed chunk is
    // neither opened nor covered by a record.
    // Throws platform::Panic when the range is empty or not chunk-aligned.
    platform::Result<Cv> compute_cv(std::size_t start, std::size_t end, std::span<const SiblingRange> ranges,
                                    const Key& key) const;
};

}  // namespace lumra_blake3::merkle
