// Merkle trees whose top is a cap: the 2^cap_height digests of the subtrees
// at depth cap_height, generic over the hasher H (PoseidonHash or
// Blake3Hash<27>).
//
// Leaves have equal lengths and are stored row after row (LeafRows). Leaf
// digest: H::hash_or_noop(leaf) (short leaves are their own digest); inner
// node: H::hash_pair(left, right).
//
// Buffer layout. `digest_buffer` holds 2 (n - 2^h) digests: 2^h consecutive
// blocks, one per cap entry, of 2 (n / 2^h - 1) digests each. Inside a block
// of a subtree with t layers, the sibling pair q of layer i (layer 0 = leaf
// digests, layer t - 1 = the two children of the subtree root) sits at
// positions 2s and 2s + 1 with s = q 2^(i+1) + 2^i - 1. Equivalently, a
// block is [left sub-block, left child, right child, right sub-block]: each
// subtree's digests are contiguous, so subtrees are filled in parallel on
// disjoint memory and prove() finds every sibling by arithmetic.
//
// Construction runs on the worker pool (cap entries in parallel, fork-join
// above a cutoff, then layer by layer so that hashers with a batched form
// hash many independent nodes at once). A built tree is read-only;
// prove() may run on many threads at once.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/hash/leaf_rows.hpp"
#include "trovek/hash/merkle_proofs.hpp"
#include "trovek/util/bits.hpp"

namespace trovek::hash::merkle_tree {

using field::GoldilocksField;
using leaf_rows::LeafRows;
using leaf_rows::RowsView;
using merkle_proofs::MerkleProof;

template <class H>
struct MerkleCap {
    std::vector<typename H::Hash> hashes;

    std::size_t len() const { return hashes.size(); }
    // log2 of the number of digests.
    std::size_t height() const { return static_cast<std::size_t>(std::countr_zero(hashes.size())); }
    // The field-element forms of all digests, concatenated in order.
    std::vector<GoldilocksField> flatten() const {
        std::vector<GoldilocksField> out;
        for (const auto& h : hashes) {
            const auto v = h.to_vec();
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }
    friend bool operator==(const MerkleCap&, const MerkleCap&) = default;
};

// Circuit twin: one digest target per cap entry.
struct MerkleCapTarget {
    std::vector<hash_types::HashOutTarget> hashes;
};

namespace detail {

using util::log2_strict;

// Hashers may offer batched forms (hash_or_noop_many, hash_pair_many) that
// hash many independent inputs at once; the tree uses them when present.
// Leaves go to the batched form in groups of kLeafGroup (a multiple of every
// hasher's batch width).
inline constexpr std::size_t kLeafGroup = 64;

template <class H>
void leaf_digests(RowsView leaves, typename H::Hash* out) {
    using Leaf = std::span<const GoldilocksField>;
    if constexpr (requires(std::span<const Leaf> group) { H::hash_or_noop_many(group, out); }) {
        std::array<Leaf, kLeafGroup> group;
        for (std::size_t base = 0; base < leaves.size(); base += kLeafGroup) {
            const std::size_t count = std::min(kLeafGroup, leaves.size() - base);
            for (std::size_t k = 0; k < count; ++k) group[k] = leaves[base + k];
            H::hash_or_noop_many(std::span<const Leaf>(group.data(), count), out + base);
        }
    } else {
        for (std::size_t i = 0; i < leaves.size(); ++i) out[i] = H::hash_or_noop(leaves[i]);
    }
}

// out[k] = hash_pair(in[2k], in[2k + 1]) for k < count; in and out may not overlap.
template <class H>
void pair_digests(const typename H::Hash* in, typename H::Hash* out, std::size_t count) {
    if constexpr (requires { H::hash_pair_many(in, out, count); }) {
        H::hash_pair_many(in, out, count);
    } else {
        for (std::size_t k = 0; k < count; ++k) out[k] = H::hash_pair(in[2 * k], in[2 * k + 1]);
    }
}

// Subtrees with at most this many leaves are filled serially, layer by layer.
inline constexpr std::size_t kSerialLeaves = 256;

// Position of node m of layer i inside a block.
inline std::size_t node_position(std::size_t i, std::size_t m) {
    const std::size_t q = m >> 1;
    const std::size_t s = (q << (i + 1)) + (std::size_t{1} << i) - 1;
    return 2 * s + (m & 1);
}

template <class H>
typename H::Hash fill_subtree_serial(std::span<typename H::Hash> block, RowsView leaves) {
    using Hash = typename H::Hash;
    const std::size_t n = leaves.size();
    if (n == 1) return H::hash_or_noop(leaves[0]);
    const std::size_t t = static_cast<std::size_t>(std::countr_zero(n));
    // Layer 0 in node order, then each layer from the previous one; both are
    // scattered into the block's layout as they are produced.
    std::vector<Hash> cur(n), next(n / 2);
    leaf_digests<H>(leaves, cur.data());
    for (std::size_t i = 0;; ++i) {
        const std::size_t width = n >> i;
        for (std::size_t m = 0; m < width; ++m) block[node_position(i, m)] = cur[m];
        pair_digests<H>(cur.data(), next.data(), width / 2);
        if (i + 1 == t) return next[0];
        std::swap(cur, next);
    }
}

template <class H>
typename H::Hash fill_subtree(std::span<typename H::Hash> block, RowsView leaves) {
    if (leaves.size() <= kSerialLeaves) return fill_subtree_serial<H>(block, leaves);
    const std::size_t m = block.size() / 2;
    const std::size_t half = leaves.size() / 2;
    auto [left, right] = platform::pool::join(
        [&] { return fill_subtree<H>(block.subspan(0, m - 1), leaves.subview(0, half)); },
        [&] { return fill_subtree<H>(block.subspan(m + 1), leaves.subview(half, leaves.size() - half)); });
    block[m - 1] = left;
    block[m] = right;
    return H::hash_pair(left, right);
}

// Siblings of leaf_index from the leaf level up to the cap.
template <class Hash>
std::vector<Hash> merkle_tree_prove(std::size_t leaf_index, std::size_t num_leaves, std::size_t cap_height,
                                    std::span<const Hash> buffer) {
    const std::size_t t = log2_strict(num_leaves) - cap_height;
    LUMRA_ASSERT(buffer.size() == 2 * (num_leaves - (std::size_t{1} << cap_height)));
    std::vector<Hash> siblings;
    if (t == 0) return siblings;
    const std::size_t block_len = buffer.size() >> cap_height;
    const std::size_t j = leaf_index >> t;
    if (leaf_index >= num_leaves) {
        platform::panicf("range end index {} out of range for slice of length {}", block_len * (j + 1),
                         buffer.size());
    }
    const auto block = buffer.subspan(block_len * j, block_len);
    std::size_t q = leaf_index & ((std::size_t{1} << t) - 1);
    siblings.reserve(t);
    for (std::size_t i = 0; i < t; ++i) {
        const std::size_t parity = q & 1;
        q >>= 1;
        const std::size_t s = (q << (i + 1)) + (std::size_t{1} << i) - 1;
        siblings.push_back(block[2 * s + 1 - parity]);
    }
    return siblings;
}

}  // namespace detail

using detail::merkle_tree_prove;

template <class H>
struct MerkleTree {
    using Hash = typename H::Hash;

    LeafRows leaves;
    std::vector<Hash> digest_buffer;
    MerkleCap<H> cap;

    // Builds the tree over `leaves` (a power-of-two count; taken over without
    // copying). Panics with "Not a power of two: {}" or "cap_height={} should
    // be at most log2(leaves.len())={}".
    static MerkleTree new_tree(LeafRows leaves, std::size_t cap_height) {
        const std::size_t k = detail::log2_strict(leaves.size());
        if (cap_height > k) {
            platform::panicf("cap_height={} should be at most log2(leaves.len())={}", cap_height, k);
        }
        const std::size_t n = leaves.size();
        const std::size_t cap_len = std::size_t{1} << cap_height;
        MerkleTree tree;
        tree.digest_buffer.resize(2 * (n - cap_len));
        tree.cap.hashes.resize(cap_len);
        const RowsView all = leaves.view();
        if (tree.digest_buffer.empty()) {
            platform::pool::for_each_chunk(n, 64, [&](std::size_t b, std::size_t e) {
                detail::leaf_digests<H>(all.subview(b, e - b), tree.cap.hashes.data() + b);
            });
        } else {
            const std::size_t block_len = tree.digest_buffer.size() / cap_len;
            const std::size_t leaves_per = n / cap_len;
            const std::span<Hash> buffer(tree.digest_buffer);
            platform::pool::for_each_index(cap_len, [&](std::size_t j) {
                tree.cap.hashes[j] = detail::fill_subtree<H>(buffer.subspan(j * block_len, block_len),
                                                             all.subview(j * leaves_per, leaves_per));
            });
        }
        tree.leaves = std::move(leaves);
        return tree;
    }
    // The same over a copy of `leaves`, which must have equal lengths (see
    // LeafRows::copy_of).
    static MerkleTree new_tree(std::span<const std::vector<GoldilocksField>> leaves, std::size_t cap_height) {
        return new_tree(LeafRows::copy_of(leaves), cap_height);
    }

    std::size_t cap_height() const { return cap.height(); }

    // The opening of leaf `leaf_index`; an index past the leaves panics.
    MerkleProof<H> prove(std::size_t leaf_index) const {
        return MerkleProof<H>{
            merkle_tree_prove<Hash>(leaf_index, leaves.size(), cap.height(), std::span<const Hash>(digest_buffer))};
    }
};

}  // namespace trovek::hash::merkle_tree
