/*
 * Checks and reads multi-leaf openings of the keyed chunk tree. from_parts checks the sizes of
 * host byte strings and copies them into fixed arrays; compute_root hashes the opened chunks
 * through leaf_hashes and replays the level-by-level pairing, drawing siblings from one cursor in
 * the order they were emitted. compute_sibling_ranges replays the same order without hashing to
 * give each sibling its byte range, and compute_cv combines those records with chunks from
 * extract_bytes to rebuild a chunk-aligned subtree by BLAKE3's split. Each method builds its own
 * Blake3Hasher from the key it is given.
 */
#include "lumra_blake3/merkle_proof.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "lumra_blake3/blake3_hasher.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace lumra_blake3::merkle {
namespace {

using u128 = unsigned __int128;
constexpr const char* kNotCovered = "Not all required bytes covered by leaves";

}  // namespace

platform::Result<MerkleProof> MerkleProof::from_parts(const std::vector<std::vector<std::uint8_t>>& leaf_data,
                                                      std::vector<std::size_t> leaf_indices,
                                                      std::span<const std::uint8_t> root,
                                                      const std::vector<std::vector<std::uint8_t>>& siblings,
                                                      std::size_t total_leaves) {
    // Every size is checked before anything is copied, so a failure builds no partial proof.
    for (const auto& leaf : leaf_data) {
        if (leaf.size() != CHUNK_LEN) return platform::failf("leaf data must be exactly {} bytes", CHUNK_LEN);
    }
    if (root.size() != OUT_LEN) return platform::failf("root must be exactly {} bytes", OUT_LEN);
    for (const auto& s : siblings) {
        if (s.size() != OUT_LEN) return platform::failf("siblings entries must be exactly {} bytes", OUT_LEN);
    }
    MerkleProof proof;
    proof.leaf_data.resize(leaf_data.size());
    for (std::size_t i = 0; i < leaf_data.size(); ++i) {
        std::memcpy(proof.leaf_data[i].data(), leaf_data[i].data(), CHUNK_LEN);
    }
    proof.leaf_indices = std::move(leaf_indices);
    proof.total_leaves = total_leaves;
    std::memcpy(proof.root.data(), root.data(), OUT_LEN);
    proof.siblings.resize(siblings.size());
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        std::memcpy(proof.siblings[i].data(), siblings[i].data(), OUT_LEN);
    }
    return proof;
}

std::vector<Cv> MerkleProof::leaf_hashes(const Key& key) const {
    const hasher::Blake3Hasher hasher(key);
    const std::size_t n = std::min(leaf_data.size(), leaf_indices.size());
    // Each chunk is hashed over its full 1024 bytes, with its proof index as the counter.
    return platform::pool::map(n, [&](std::size_t i) { return hasher.chunk_cv(leaf_data[i], leaf_indices[i]); });
}

std::optional<Cv> MerkleProof::compute_root(const Key& key) const {
    // Shape checks first: every opened chunk needs exactly one index that lies
    // in the tree, or an opening could pass without being hashed into the root.
    if (leaf_indices.empty() || leaf_data.size() != leaf_indices.size()) return std::nullopt;
    for (std::size_t i : leaf_indices) {
        if (i >= total_leaves) return std::nullopt;
    }
    const hasher::Blake3Hasher hasher(key);

    if (total_leaves == 1) {
        // Every index is 0; a single opening of the one chunk, no siblings.
        if (leaf_indices.size() != 1 || !siblings.empty()) return std::nullopt;
        return hasher.keyed_hash_one_chunk(leaf_data[0]);
    }

    const std::vector<Cv> hashes = leaf_hashes(key);
    std::vector<std::pair<std::size_t, Cv>> known;
    known.reserve(hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) known.emplace_back(leaf_indices[i], hashes[i]);
    // After sorting, a pair of siblings and any repeated index sit next to each other.
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < known.size(); ++i) {
        if (known[i].first == known[i - 1].first) return std::nullopt;
    }

    std::size_t next_sibling = 0;
    // One cursor serves every level and the final merge, so siblings must appear in exactly the
    // order of the replay; running out yields none.
    auto take_sibling = [&]() -> std::optional<Cv> {
        if (next_sibling == siblings.size()) return std::nullopt;
        return siblings[next_sibling++];
    };

    std::size_t size = total_leaves;
    // Stops at two nodes so that the last merge can carry ROOT through root_merge.
    while (size > 2) {
        std::vector<std::pair<std::size_t, Cv>> parents;
        parents.reserve(known.size());
        for (std::size_t k = 0; k < known.size(); ++k) {
            const auto& [x, v] = known[k];
            // An odd node's sibling sits on its left, so the sibling is the left input.
            if (x % 2 == 1) {
                if (k > 0 && known[k - 1].first == x - 1) continue;  // merged at x - 1
                const auto left = take_sibling();
                if (!left) return std::nullopt;
                parents.emplace_back(x >> 1, hasher.parent_cv(*left, v));
            } else if (k + 1 < known.size() && known[k + 1].first == x + 1) {
                parents.emplace_back(x >> 1, hasher.parent_cv(v, known[k + 1].second));
            } else if (x + 1 >= size) {
                parents.emplace_back(x >> 1, v);  // carried up unchanged
            } else {
                const auto right = take_sibling();
                if (!right) return std::nullopt;
                parents.emplace_back(x >> 1, hasher.parent_cv(v, *right));
            }
        }
        // Parent indices come out ascending and distinct, because each pair is emitted once, so
        // the next level keeps the adjacency checks valid.
        known = std::move(parents);
        size = half_up(size);
    }

    // Two nodes left: known holds indices 0 and/or 1 only.
    auto node = [&](std::size_t index) -> std::optional<Cv> {
        for (const auto& [x, v] : known) {
            if (x == index) return v;
        }
        return take_sibling();
    };
    const auto left = node(0);
    if (!left) return std::nullopt;
    const auto right = node(1);
    // A leftover sibling makes the proof inconsistent.
    if (!right || next_sibling != siblings.size()) return std::nullopt;
    return hasher.root_merge(*left, *right);
}

platform::Result<std::vector<std::uint8_t>> MerkleProof::extract_bytes(std::size_t offset, std::size_t n) const {
    if (n == 0) return std::vector<std::uint8_t>{};
    const std::size_t pairs = std::min(leaf_data.size(), leaf_indices.size());
    // More bytes than all opened chunks hold cannot be covered (and must not
    // be allocated on a caller's say-so).
    if (u128(n) > u128(pairs) * CHUNK_LEN) return platform::fail(kNotCovered);

    const u128 lo = offset;
    // hi may exceed the size_t range, which is why it and the chunk bounds are 128-bit.
    const u128 hi = lo + n;
    const std::size_t first_chunk = offset / CHUNK_LEN;
    // One flag per chunk that the range touches. For example, offset 1000 and n 100 give hi 1100,
    // chunks 0 to 1, two flags.
    std::vector<bool> used(static_cast<std::size_t>((hi - 1) / CHUNK_LEN) - first_chunk + 1, false);
    std::vector<std::uint8_t> out(n, 0);
    std::size_t total = 0;
    for (std::size_t p = 0; p < pairs; ++p) {
        const std::size_t index = leaf_indices[p];
        const u128 chunk_lo = u128(index) * CHUNK_LEN;
        const u128 a = std::max(lo, chunk_lo);
        const u128 b = std::min(hi, chunk_lo + CHUNK_LEN);
        // Chunks that miss the range are skipped here, so the flag index below always falls inside
        // used.
        if (a >= b) continue;
        // A chunk opened twice that overlaps the range fails: counting both
        // copies towards n rejects it, and no copy may stand in for a missing
        // chunk. A repeat outside the range is ignored.
        if (used[index - first_chunk]) return platform::fail(kNotCovered);
        used[index - first_chunk] = true;
        const std::size_t len = static_cast<std::size_t>(b - a);
        std::memcpy(out.data() + static_cast<std::size_t>(a - lo), leaf_data[p].data() + static_cast<std::size_t>(a - chunk_lo),
                    len);
        total += len;
    }
    // With no chunk counted twice, total equal to n means every byte of the range was copied.
    if (total != n) return platform::fail(kNotCovered);
    return out;
}

std::vector<SiblingRange> MerkleProof::compute_sibling_ranges(std::size_t data_len) const {
    std::vector<SiblingRange> out;
    if (leaf_indices.empty() || siblings.empty()) return out;

    std::vector<std::size_t> known(leaf_indices.begin(), leaf_indices.end());
    std::sort(known.begin(), known.end());
    // Duplicates are dropped, as the tree does when it emits siblings.
    known.erase(std::unique(known.begin(), known.end()), known.end());

    constexpr u128 kMax = std::numeric_limits<std::size_t>::max();
    std::size_t next_sibling = 0;
    // Leaf count as the ceiling of data_len over the chunk length.
    std::size_t size = data_len / CHUNK_LEN + (data_len % CHUNK_LEN != 0 ? 1 : 0);
    // The replay stops once every sibling has a range, so trailing levels are not visited.
    for (std::size_t level = 0; size >= 2 && !known.empty() && next_sibling < siblings.size(); ++level) {
        // Bytes under one node of this level; saturates far above any data.
        const u128 span = level < 64 ? u128(CHUNK_LEN) << level : kMax + 1;
        for (std::size_t k = 0; k < known.size() && next_sibling < siblings.size(); ++k) {
            const std::size_t x = known[k];
            std::size_t s;
            if (x % 2 == 1) {
                if (k > 0 && known[k - 1] == x - 1) continue;
                s = x - 1;
            } else {
                if (k + 1 < known.size() && known[k + 1] == x + 1) continue;
                // The carried-up last node of an odd layer takes no sibling, matching
                // compute_root.
                if (x + 1 >= size) continue;
                s = x + 1;
            }
            // Sibling s at this level covers [s * span, (s + 1) * span) clipped to the data. For
            // example, level 1 has span 2048, so s = 2 covers [4096, 6144).
            const u128 start = std::min(u128(s) * span, kMax);
            const u128 end = std::min(u128(data_len), (u128(s) + 1) * span);
            out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end), siblings[next_sibling++]});
        }
        // Moves to parent indices; paired nodes collapse into one entry.
        for (auto& x : known) x >>= 1;
        known.erase(std::unique(known.begin(), known.end()), known.end());
        size = half_up(size);
    }
    return out;
}

platform::Result<Cv> MerkleProof::compute_cv(std::size_t start, std::size_t end, std::span<const SiblingRange> ranges,
                                             const Key& key) const {
    if (start >= end || start % CHUNK_LEN != 0 || end % CHUNK_LEN != 0) {
        platform::panicf("compute_cv needs a non-empty chunk-aligned range, got [{}, {})", start, end);
    }
    const hasher::Blake3Hasher hasher(key);
    // Recursion depth is at most log2 of the range in chunks (< 64).
    auto walk = [&](auto& self, std::size_t lo, std::size_t hi) -> platform::Result<Cv> {
        // A record matches only on both bounds exactly and takes priority over hashing, even for a
        // single chunk.
        for (const auto& r : ranges) {
            if (r.start == lo && r.end == hi) return r.cv;
        }
        if (hi - lo == CHUNK_LEN) {
            // A chunk that is not opened makes extract_bytes fail, and TRY passes that failure up.
            const auto bytes = TRY(extract_bytes(lo, CHUNK_LEN));
            return hasher.chunk_cv(bytes, lo / CHUNK_LEN);
        }
        // BLAKE3's split: the left part holds the largest power-of-two number
        // of chunks that leaves the right part non-empty.
        const std::size_t len = hi - lo;
        constexpr std::size_t kTopBit = std::size_t{1} << 63;
        // For example, three chunks (3072 bytes) round up to 4096, so half is 2048: two chunks
        // left, one right. The cap keeps bit_ceil from overflowing for ranges above 2^63 bytes.
        const std::size_t half = len > kTopBit ? kTopBit : std::bit_ceil(len) / 2;
        const Cv left = TRY(self(self, lo, lo + half));
        const Cv right = TRY(self(self, lo + half, hi));
        // Every merge here is non-root, so the result is a subtree node, never the root.
        return hasher.parent_cv(left, right);
    };
    return walk(walk, start, end);
}

}  // namespace lumra_blake3::merkle
