#include "lumra_blake3/merkle_tree.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lumra_blake3/blake3_hasher.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace lumra_blake3::merkle {
namespace {

std::vector<std::size_t> sorted_distinct(std::span<const std::size_t> v) {
    std::vector<std::size_t> out(v.begin(), v.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Layers above the base of a pass that one task of it builds: a task covers
// 2^8 base nodes (256 chunks, 256 KiB of data, in the first pass), which
// keeps the number of tasks and of barriers small beside the hashing.
constexpr std::size_t kSubtreeLevels = 8;
constexpr std::size_t kSubtreeWidth = std::size_t{1} << kSubtreeLevels;

// Hashes the chunks of `data` into layer 0, then builds layers 1 ..
// layers.size() - 1 (already sized) in passes of kSubtreeLevels layers. Task ranges of a
// pass start at multiples of 2^kSubtreeLevels base nodes, so every pair of a
// layer lies inside one task, and only the task that ends a layer can end
// on an odd node, which it carries up.
void build_layers(const hasher::Blake3Hasher& hasher, std::span<const std::uint8_t> data, std::vector<Layer>& layers) {
    const std::size_t top = layers.size() - 1;
    for (std::size_t base = 0;; base += kSubtreeLevels) {
        const std::size_t last = std::min(top, base + kSubtreeLevels);
        platform::pool::for_each_chunk(layers[base].size(), kSubtreeWidth, [&](std::size_t lo, std::size_t hi) {
            if (base == 0) hasher.hash_chunk_range(data, lo, hi, &layers[0][lo]);
            for (std::size_t level = base + 1; level <= last; ++level) {
                const Layer& below = layers[level - 1];
                Layer& out = layers[level];
                hasher.combine_pair_range(below, lo / 2, hi / 2, out.data() + lo / 2);
                if ((hi - lo) % 2 == 1) out[hi / 2] = below[hi - 1];
                lo /= 2;
                hi = half_up(hi);
            }
        });
        if (last == top) return;
    }
}

}  // namespace

MerkleTree::MerkleTree(std::vector<std::uint8_t> data, const Key& key) : data_(std::move(data)), key_(key) {
    const hasher::Blake3Hasher hasher(key);
    if (data_.empty()) {
        layers_.emplace_back();
    } else if (data_.size() <= CHUNK_LEN) {
        layers_.push_back({hasher.keyed_hash_one_chunk(data_)});
    } else {
        // Layer sizes down to the 2-node layer; the root merge goes on top.
        std::size_t size = (data_.size() + CHUNK_LEN - 1) / CHUNK_LEN;
        layers_.emplace_back(size);
        while (size >= 3) {
            size = half_up(size);
            layers_.emplace_back(size);
        }
        build_layers(hasher, data_, layers_);
        const auto& top = layers_.back();
        LUMRA_ASSERT(top.size() == 2);
        layers_.push_back({hasher.root_merge(top[0], top[1])});
    }
}

platform::Result<MerkleTree> MerkleTree::create(std::vector<std::uint8_t> data, std::span<const std::uint8_t> key) {
    if (key.size() != KEY_LEN) return platform::failf("key must be exactly {} bytes, got {}", KEY_LEN, key.size());
    Key k;
    std::memcpy(k.data(), key.data(), KEY_LEN);
    return MerkleTree(std::move(data), k);
}

const Cv& MerkleTree::root() const {
    if (layers_.back().empty()) platform::panic("Merkle tree over empty data has no root");
    return layers_.back().front();
}

std::vector<std::size_t> MerkleTree::compute_leaf_indices_from_rows(std::span<const std::size_t> row_indices,
                                                                    std::pair<std::size_t, std::size_t> shape) {
    using u128 = unsigned __int128;
    const std::size_t cols = shape.second;
    if (cols == 0) return {};
    // Inclusive chunk ranges of the rows, then their sorted union.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ranges.reserve(row_indices.size());
    for (std::size_t r : row_indices) {
        const u128 first = (u128(r) * cols) >> 10;
        const u128 last = ((u128(r) + 1) * cols - 1) >> 10;
        // Chunk indices must stay below the largest usize (which no tree reaches).
        if (last >= std::numeric_limits<std::size_t>::max()) {
            platform::panicf("row {} of {} bytes lies beyond the addressable range", r, cols);
        }
        ranges.emplace_back(static_cast<std::size_t>(first), static_cast<std::size_t>(last));
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::size_t> out;
    for (const auto& [first, last] : ranges) {
        std::size_t i = out.empty() ? first : std::max(first, out.back() + 1);
        for (; i <= last; ++i) out.push_back(i);
    }
    return out;
}

MerkleProof MerkleTree::get_multileaf_proof(std::span<const std::size_t> leaf_indices) const {
    if (leaf_indices.empty()) platform::panic("leaf_indices must be non-empty");
    std::vector<std::size_t> known = sorted_distinct(leaf_indices);
    const std::size_t leaves = layers_.front().size();
    if (known.back() >= leaves) platform::panic("leaf index out of bounds");

    MerkleProof proof;
    proof.leaf_data.reserve(known.size());
    for (std::size_t i : known) {
        Chunk& chunk = proof.leaf_data.emplace_back();
        chunk.fill(0);
        const std::size_t begin = i * CHUNK_LEN;
        const std::size_t len = std::min(CHUNK_LEN, data_.size() - begin);
        std::memcpy(chunk.data(), data_.data() + begin, len);
    }

    // Level by level: a known node needs its sibling unless the sibling is
    // known too, or it is an even last node that is carried up unchanged.
    std::vector<std::size_t> level_known = known;
    std::size_t size = leaves;
    for (std::size_t level = 0; size > 1; ++level) {
        for (std::size_t k = 0; k < level_known.size(); ++k) {
            const std::size_t x = level_known[k];
            if (x % 2 == 1) {
                if (k > 0 && level_known[k - 1] == x - 1) continue;
                proof.siblings.push_back(layers_[level][x - 1]);
            } else {
                if (k + 1 < level_known.size() && level_known[k + 1] == x + 1) continue;
                if (x + 1 >= size) continue;
                proof.siblings.push_back(layers_[level][x + 1]);
            }
        }
        for (auto& x : level_known) x >>= 1;
        level_known.erase(std::unique(level_known.begin(), level_known.end()), level_known.end());
        size = half_up(size);
    }

    proof.leaf_indices = std::move(known);
    proof.total_leaves = leaves;
    proof.root = root();
    return proof;
}

}  // namespace lumra_blake3::merkle
