// Merkle openings against a cap, natively and as circuit handles.
//
// A proof holds the sibling digests from the leaf level up to the cap. The
// verifier recomputes the path (the running digest goes right when the index
// bit is 1) and compares the result with the cap entry that the remaining
// index selects. The caller checks the proof's shape first (sibling count +
// cap height = tree height, leaf index below the leaf count), which keeps the
// final index inside the cap.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/error.hpp"
#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/hash/hash_types.hpp"

namespace trovek::hash::merkle_tree {
template <class H>
struct MerkleCap;
}

namespace trovek::hash::merkle_proofs {

using field::GoldilocksField;

template <class H>
struct MerkleProof {
    std::vector<typename H::Hash> siblings;  // leaf level first

    std::size_t len() const { return siblings.size(); }
    friend bool operator==(const MerkleProof&, const MerkleProof&) = default;
};

// Circuit twins.
struct MerkleProofTarget {
    std::vector<hash_types::HashOutTarget> siblings;
};

}  // namespace trovek::hash::merkle_proofs

#include "trovek/hash/merkle_tree.hpp"

namespace trovek::hash::merkle_proofs {

// Success when the path from `leaf_data` at `leaf_index` reproduces the cap
// entry, else the error "Invalid Merkle proof.". An index that ends past the
// cap is a caller error (panic).
template <class H>
[[nodiscard]] platform::Status verify_merkle_proof_to_cap(std::span<const GoldilocksField> leaf_data,
                                                          std::size_t leaf_index,
                                                          const merkle_tree::MerkleCap<H>& cap,
                                                          const MerkleProof<H>& proof) {
    auto digest = H::hash_or_noop(leaf_data);
    std::size_t index = leaf_index;
    for (const auto& sibling : proof.siblings) {
        digest = (index & 1) ? H::hash_pair(sibling, digest) : H::hash_pair(digest, sibling);
        index >>= 1;
    }
    if (index >= cap.hashes.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", cap.hashes.size(), index);
    }
    if (digest == cap.hashes[index]) return {};
    return platform::fail("Invalid Merkle proof.");
}

}  // namespace trovek::hash::merkle_proofs
