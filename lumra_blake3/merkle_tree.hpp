// MerkleTree: the keyed chunk Merkle tree over a byte string.
//
// Leaves are the chaining values of the 1024-byte BLAKE3 chunks and inner
// nodes are BLAKE3 parent nodes, so the root is exactly the BLAKE3 keyed hash
// of the data. Layers:
//   - more than 1024 bytes: layer 0 holds ceil(len / 1024) chunk chaining
//     values, each next layer ceil(size / 2) nodes (odd last node carried up
//     unchanged) down to 2 nodes, and the last layer the root merge of those;
//   - 1 to 1024 bytes: one layer holding the keyed hash, which is both the
//     only leaf value and the root;
//   - empty data: one empty layer, no leaves and no root.
// A tree is immutable after construction and may be shared between threads.
//
// Construction runs on the worker pool in few, large tasks: each hashes 256
// chunks and builds the 8 layers of their subtree, so a layer-by-layer
// barrier falls only every 8 layers; layers are allocated uninitialised and
// first written (and so paged in) by the tasks themselves.
//
// Multi-leaf proofs list their siblings level by level from the leaves up,
// within a level by ascending node index, skipping nodes whose sibling is
// itself known and nodes carried up without a sibling.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "lumra_blake3/common.hpp"
#include "lumra_blake3/merkle_proof.hpp"
#include "platform/error.hpp"
#include "platform/uninitialised_allocator.hpp"

namespace lumra_blake3::merkle {

// One layer of node values, left to right.
// Allocated uninitialised: every slot is written once by the task that
// computes it.
using Layer = platform::UninitialisedVector<Cv>;

class MerkleTree {
public:
    // Commits to `data` (taken over; pass a copy to keep yours) under `key`.
    // Chunk hashing and layer merges run on the worker pool.
    MerkleTree(std::vector<std::uint8_t> data, const Key& key);

    // The same with a key of any length, for hosts that hold keys as byte
    // strings: fails with "key must be exactly 32 bytes, got {}" otherwise.
    static platform::Result<MerkleTree> create(std::vector<std::uint8_t> data, std::span<const std::uint8_t> key);

    // The root (the keyed hash of the data).
    // Throws platform::Panic for a tree over empty data, which has no root.
    const Cv& root() const;
    // Layer 0: the leaf values (for data of at most 1024 bytes, the root).
    const Layer& leaf_hashes() const { return layers_.front(); }
    const std::vector<Layer>& layers() const { return layers_; }
    const std::vector<std::uint8_t>& data() const { return data_; }
    const Key& key() const { return key_; }

    // Sorted, distinct indices of the chunks that hold the given rows of a
    // row-major byte matrix with shape.second bytes per row (shape.first is
    // not used). Zero columns give no chunks. Throws platform::Panic when a
    // row's byte range lies beyond the addressable range.
    static std::vector<std::size_t> compute_leaf_indices_from_rows(std::span<const std::size_t> row_indices,
                                                                   std::pair<std::size_t, std::size_t> shape);

    // Opens the given leaves (any order, repeats allowed; the proof lists them
    // sorted and distinct). Throws platform::Panic with "leaf_indices must be
    // non-empty" or "leaf index out of bounds".
    MerkleProof get_multileaf_proof(std::span<const std::size_t> leaf_indices) const;

private:
    std::vector<Layer> layers_;
    std::vector<std::uint8_t> data_;
    Key key_;
};

}  // namespace lumra_blake3::merkle
