/*
 * Computes keyed BLAKE3 hashes by compressing each chunk of input into a chaining value and
 * pairing values layer by layer into parents until one root remains, with only the final merge
 * carrying the ROOT flag. Chunk and parent compressions run in batches through hash_many on the
 * processor's SIMD level, split into tasks by the thread pool. keyed_hash does the whole job: it
 * hashes one chunk directly, hashes up to kSubtreeChunks chunks into a single layer, or reduces
 * each kSubtreeChunks-wide group with subtree_cv, and in the last two cases finishes with
 * keyed_hash_from_subtrees. Every compression uses the key words fixed at construction and the
 * hasher's flags_.
 */
#include "lumra_blake3/blake3_hasher.hpp"

#include <algorithm>
#include <cstring>

#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace lumra_blake3::hasher {
namespace {

// One hash_chunks task: 64 chunks, 64 KiB of input.
constexpr std::size_t kChunksPerTask = 64;
// One combine_layer task: this many parent merges (about 64 KiB of output
// work per task keeps the scheduling cost negligible).
constexpr std::size_t kPairsPerTask = 512;


static_assert(sizeof(Cv) == OUT_LEN, "a layer must be a contiguous array of 32-byte values");

}  // namespace

// Delegates with the detected level, so it goes through the same support check.
Blake3Hasher::Blake3Hasher(const Key& key) : Blake3Hasher(key, detect_platform()) {}

Blake3Hasher::Blake3Hasher(const Key& key, Platform platform)
    : key_words_(words_from_bytes(key)), key_(key), platform_(platform) {
    // Panics rather than run kernels this processor lacks.
    if (!platform_supported(platform)) {
        platform::panicf("SIMD level {} is not supported by this processor", platform_name(platform));
    }
}

std::vector<Cv> Blake3Hasher::hash_chunks(std::span<const std::uint8_t> data) const {
    // Ceiling division counts a partial last chunk: with 1024-byte chunks, 2049 bytes give 3
    // chunks. Empty data gives 0 chunks and an empty result.
    const std::size_t n = (data.size() + CHUNK_LEN - 1) / CHUNK_LEN;
    std::vector<Cv> out(n);
    platform::pool::for_each_chunk(n, kChunksPerTask, [&](std::size_t begin, std::size_t end) {
        hash_chunk_range(data, begin, end, &out[begin]);
    });
    return out;
}

std::vector<Cv> Blake3Hasher::combine_layer(std::span<const Cv> layer) const {
    const std::size_t pairs = layer.size() / 2;
    // An odd layer's last value has no partner and is carried up unchanged: 5 values give 2
    // parents plus the copied fifth, 3 outputs in all.
    std::vector<Cv> out(pairs + layer.size() % 2);
    platform::pool::for_each_chunk(pairs, kPairsPerTask, [&](std::size_t begin, std::size_t end) {
        combine_pair_range(layer, begin, end, &out[begin]);
    });
    if (layer.size() % 2 == 1) out.back() = layer.back();
    return out;
}

void Blake3Hasher::hash_chunk_range(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end,
                                    Cv* out) const {
    // whole_end is one past the last full chunk inside the range; a partial chunk can only be the
    // data's final one.
    const std::size_t whole_end = std::min(end, data.size() / CHUNK_LEN);
    std::array<const std::uint8_t*, kChunksPerTask> inputs;
    // Batches hold at most kChunksPerTask inputs, the capacity of the pointer array; out points at
    // the slot for chunk begin, hence the b - begin offset.
    for (std::size_t b = begin; b < whole_end; b += kChunksPerTask) {
        const std::size_t e = std::min(whole_end, b + kChunksPerTask);
        for (std::size_t i = b; i < e; ++i) inputs[i - b] = data.data() + i * CHUNK_LEN;
        // The chunk counter starts at b and steps by one per chunk, with CHUNK_START on each
        // chunk's first block and CHUNK_END on its last.
        hash_many(platform_, inputs.data(), e - b, CHUNK_LEN / BLOCK_LEN, key_words_, b, true, flags_, CHUNK_START,
                  CHUNK_END, out[b - begin].data());
    }
    // Only a range that ends with the data can end inside a chunk.
    if (end > whole_end) out[whole_end - begin] = chunk_cv(data.subspan(whole_end * CHUNK_LEN), whole_end);
}

void Blake3Hasher::combine_pair_range(std::span<const Cv> layer, std::size_t begin, std::size_t end,
                                      Cv* out) const {
    // Each pair is 64 contiguous bytes of the layer: the parent's message block.
    const auto* base = reinterpret_cast<const std::uint8_t*>(layer.data());
    std::array<const std::uint8_t*, kPairsPerTask> inputs;
    for (std::size_t b = begin; b < end; b += kPairsPerTask) {
        const std::size_t e = std::min(end, b + kPairsPerTask);
        for (std::size_t p = b; p < e; ++p) inputs[p - b] = base + p * BLOCK_LEN;
        // Parents take one block each, a fixed counter of 0 and the PARENT flag, with no start or
        // end flags.
        hash_many(platform_, inputs.data(), e - b, 1, key_words_, 0, false, flags_ | PARENT, 0, 0,
                  out[b - begin].data());
    }
}

Cv Blake3Hasher::chunk_cv(std::span<const std::uint8_t> chunk, std::uint64_t chunk_index) const {
    return compress_chunk(key_words_, chunk, chunk_index, flags_, false);
}

Cv Blake3Hasher::parent_cv(const Cv& left, const Cv& right) const {
    return compress_parent(key_words_, left, right, flags_);
}

Cv Blake3Hasher::root_merge(const Cv& left, const Cv& right) const {
    // ROOT is set only here, so a root differs from a plain parent of the same two children.
    return compress_parent(key_words_, left, right, flags_ | ROOT);
}

Cv Blake3Hasher::keyed_hash_one_chunk(std::span<const std::uint8_t> data) const {
    // Input that fits in one chunk has that chunk as its root, with chunk index 0.
    return compress_chunk(key_words_, data, 0, flags_, true);
}

}  // namespace lumra_blake3::hasher

namespace lumra_blake3::hasher {

void Blake3Hasher::keyed_hash_blocks(const std::uint8_t* const* messages, std::size_t count,
                                     std::uint8_t* out) const {
    // Each message is a single 64-byte block treated as a whole chunk and root, so every 32-byte
    // output is that message's own keyed hash, written one after another into out.
    hash_many(platform_, messages, count, 1, key_words_, 0, false, flags_, CHUNK_START, CHUNK_END | ROOT, out);
}

Cv Blake3Hasher::subtree_cv(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end) const {
    // The range must hold between 1 and kSubtreeChunks chunks, the size of the stack buffers.
    if (end <= begin || end - begin > kSubtreeChunks) {
        platform::panicf("subtree of chunks [{}, {}) is empty or wider than {}", begin, end, kSubtreeChunks);
    }
    // Ping-pong buffers, reduced pass by pass.
    std::array<Cv, kSubtreeChunks> a, b;
    hash_chunk_range(data, begin, end, a.data());
    std::size_t size = end - begin;
    Cv* cur = a.data();
    Cv* next = b.data();
    // Each pass halves the count rounding up (5, 3, 2, 1). The result carries no ROOT flag, so it
    // can be merged further.
    while (size > 1) {
        combine_pair_range(std::span<const Cv>(cur, size), 0, size / 2, next);
        if (size % 2 == 1) next[size / 2] = cur[size - 1];
        size = merkle::half_up(size);
        std::swap(cur, next);
    }
    return cur[0];
}

Cv Blake3Hasher::keyed_hash(std::span<const std::uint8_t> data) const {
    // This also covers empty input.
    if (data.size() <= CHUNK_LEN) return keyed_hash_one_chunk(data);
    const std::size_t chunks = (data.size() + CHUNK_LEN - 1) / CHUNK_LEN;
    std::vector<Cv> layer;
    // Here there are at least 2 chunks, because data is longer than one chunk, so
    // keyed_hash_from_subtrees gets the two nodes it needs.
    if (chunks <= kSubtreeChunks) {
        layer.resize(chunks);
        hash_chunk_range(data, 0, chunks, layer.data());
    } else {
        layer.resize((chunks + kSubtreeChunks - 1) / kSubtreeChunks);
        // Slot begin / kSubtreeChunks assumes the pool hands out ranges that start at multiples of
        // kSubtreeChunks.
        platform::pool::for_each_chunk(chunks, kSubtreeChunks, [&](std::size_t begin, std::size_t end) {
            layer[begin / kSubtreeChunks] = subtree_cv(data, begin, end);
        });
    }
    return keyed_hash_from_subtrees(layer);
}

Cv Blake3Hasher::keyed_hash_from_subtrees(std::span<const Cv> subtrees) const {
    if (subtrees.size() < 2) platform::panicf("a root needs at least two subtree nodes, got {}", subtrees.size());
    std::vector<Cv> layer(subtrees.begin(), subtrees.end());
    // Stops at two nodes, so the last merge can carry the ROOT flag in root_merge.
    while (layer.size() > 2) {
        std::vector<Cv> next(layer.size() / 2);
        combine_pair_range(layer, 0, next.size(), next.data());
        if (layer.size() % 2 == 1) next.push_back(layer.back());
        layer = std::move(next);
    }
    return root_merge(layer[0], layer[1]);
}

}  // namespace lumra_blake3::hasher
