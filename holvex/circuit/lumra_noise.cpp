// Low-rank noise: keyed BLAKE3 byte streams, sparse permutation, noise rows.
#include "holvex/circuit/lumra_noise.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include "lumra_blake3/blake3_hasher.hpp"
#include "lumra_blake3/digest.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::circuit::lumra_noise {
namespace {

using lumra_blake3::hasher::blake3_digest;
using lumra_blake3::hasher::Digest;

// One keyed digest is 32 bytes, so a uniform row of the stream may start mid-block and span
// several blocks.
constexpr std::size_t kBlockBytes = 32;   // one keyed digest of the uniform stream
constexpr std::size_t kPairsPerChunk = 8;  // one digest = 8 u32 words = 8 pairs

// Copies the eight label characters without the terminating NUL. The rest of the array stays zero
// because it is value-initialised.
LabelField make_label(const char (&text)[9]) {
    LabelField label{};
    std::memcpy(label.data(), text, 8);
    return label;
}

// Little-endian: byte i holds bits 8i..8i+7, so 0x01020304 is written as 04 03 02 01.
void put_u32_le(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Block b of the uniform stream: counter b + 1 in bytes 0..3, label in 32..63.
Digest uniform_block(const LabelField& label, const Seed& seed, std::uint64_t block);

// The upper bound of 2^32 keeps rank - 1 within a u32, which the permutation's mask needs.
void require_rank(std::size_t rank) {
    if (!is_valid_noise_rank(rank)) platform::panicf("noise rank must be a power of two >= 2, got {}", rank);
}

// Uniform row of index r into out[0..rank): stream bytes r*rank .. r*rank+rank-1.
void uniform_row_into(std::size_t r, std::size_t rank, const LabelField& label, const Seed& seed,
                      std::int8_t* out) {
    // Ensures (r + 1) * rank fits in 64 bits, so neither start nor end below can wrap.
    if (r > std::numeric_limits<std::uint64_t>::max() / rank - 1) platform::panicf("noise row index {} too large", r);
    const std::uint64_t start = static_cast<std::uint64_t>(r) * rank;
    const std::uint64_t end = start + rank;
    std::size_t written = 0;
    // Visits every 32-byte block that overlaps [start, end) and copies only the overlapping part.
    // For example, rank 16 and r = 3 give bytes 48..63, all from block 1 at offsets 16..31.
    for (std::uint64_t b = start / kBlockBytes; b * kBlockBytes < end; ++b) {
        const Digest block = uniform_block(label, seed, b);
        const std::uint64_t lo = std::max(start, b * kBlockBytes);
        const std::uint64_t hi = std::min(end, (b + 1) * kBlockBytes);
        for (std::uint64_t p = lo; p < hi; ++p) {
            // The low six bits give 0..63, shifted down to -32..31. For example, byte 0xC5 keeps
            // 0x05 and yields -27.
            out[written++] = static_cast<std::int8_t>(static_cast<int>(block[p - b * kBlockBytes] & 0x3f) - 32);
        }
    }
}

// Block b of the uniform stream: counter b + 1 in bytes 0..3 (counter_offset
// 0); chunk c of the permutation: counter c + 1 in bytes 4..7 (never the
// same message as a uniform block). The label fills bytes 32..63.
std::array<std::uint8_t, 64> stream_message(const LabelField& label, std::size_t counter_offset, std::uint64_t index) {
    std::array<std::uint8_t, 64> msg{};
    // All other bytes stay zero, so a message depends only on the label, the counter slot and the
    // index.
    put_u32_le(msg.data() + counter_offset, static_cast<std::uint32_t>(index + 1));
    std::memcpy(msg.data() + 32, label.data(), label.size());
    return msg;
}

// Messages hashed per call of the batched keyed hash.
constexpr std::size_t kBatch = 64;

// One block of the uniform stream by the one-shot digest (single rows).
Digest uniform_block(const LabelField& label, const Seed& seed, std::uint64_t block) {
    // Builds the same message as the batched path, so single rows and batched rows agree byte for
    // byte.
    return blake3_digest(stream_message(label, 0, block), seed);
}

}  // namespace

// out must hold rows.size() * rank bytes. Rows land back to back in request order because each
// flush consumes the queued blocks in the order they were gathered.
void generate_uniform_rows_into(std::span<const std::size_t> rows, std::size_t rank, const LabelField& label,
                                const Seed& seed, std::int8_t* out) {
    require_rank(rank);
    const lumra_blake3::hasher::Blake3Hasher hasher(seed);
    std::array<std::array<std::uint8_t, 64>, kBatch> messages;
    std::array<const std::uint8_t*, kBatch> pointers;
    std::array<std::uint8_t, kBatch * kBlockBytes> digests;
    // The pointers are set once. Later messages overwrite the same arrays, so the pointers stay
    // valid across batches.
    for (std::size_t i = 0; i < kBatch; ++i) pointers[i] = messages[i].data();
    // Blocks are gathered row after row (a block shared by two rows of a
    // small rank is hashed for each), then hashed a batch at a time.
    std::size_t pending = 0;
    std::int8_t* write = out;
    struct Span {
        std::size_t skip, take;
    };
    // For each queued block, this records where the row's part begins inside the digest and how
    // many bytes to take.
    std::array<Span, kBatch> spans;
    auto flush = [&] {
        // Hashes all queued messages in one call; digest i lands at byte 32 * i of digests.
        hasher.keyed_hash_blocks(pointers.data(), pending, digests.data());
        for (std::size_t i = 0; i < pending; ++i) {
            const std::uint8_t* d = digests.data() + i * kBlockBytes + spans[i].skip;
            for (std::size_t p = 0; p < spans[i].take; ++p) {
                *write++ = static_cast<std::int8_t>(static_cast<int>(d[p] & 0x3f) - 32);
            }
        }
        // Resetting pending lets the gathering loop refill the batch from slot 0.
        pending = 0;
    };
    for (const std::size_t r : rows) {
        // Uses the same overflow guard as uniform_row_into, so both paths reject the same indices.
        if (r > std::numeric_limits<std::uint64_t>::max() / rank - 1) {
            platform::panicf("noise row index {} too large", r);
        }
        const std::uint64_t start = static_cast<std::uint64_t>(r) * rank;
        const std::uint64_t end = start + rank;
        for (std::uint64_t b = start / kBlockBytes; b * kBlockBytes < end; ++b) {
            const std::uint64_t lo = std::max(start, b * kBlockBytes);
            const std::uint64_t hi = std::min(end, (b + 1) * kBlockBytes);
            messages[pending] = stream_message(label, 0, b);
            // Uses the same lo/hi split as uniform_row_into, stored for the flush instead of
            // applied at once.
            spans[pending] = Span{static_cast<std::size_t>(lo - b * kBlockBytes), static_cast<std::size_t>(hi - lo)};
            if (++pending == kBatch) flush();
        }
    }
    // Hashes whatever remains of the last, partly filled batch.
    flush();
}

// The function-local static is built once, on first use, and then shared by every caller.
const LabelField& label_a() {
    static const LabelField label = make_label("A_tensor");
    return label;
}

const LabelField& label_b() {
    static const LabelField label = make_label("B_tensor");
    return label;
}

void generate_uniform_row_into(std::size_t row, std::size_t rank, const LabelField& label, const Seed& seed,
                               std::int8_t* out) {
    require_rank(rank);
    uniform_row_into(row, rank, label, seed, out);
}

bool is_valid_noise_rank(std::size_t rank) {
    return rank >= 2 && std::has_single_bit(rank) && rank <= (std::size_t{1} << 32);
}

std::vector<Row> generate_uniform_random_matrix(std::span<const std::size_t> rows, std::size_t rank,
                                                const LabelField& label, const Seed& seed) {
    require_rank(rank);
    std::vector<Row> out(rows.size());
    // Rows are independent; large requests (the miner's) are split over the pool.
    platform::pool::for_each_chunk(rows.size(), 64, [&](std::size_t begin, std::size_t end) {
        // Each index writes only out[i], so the chunks never share output.
        for (std::size_t i = begin; i < end; ++i) {
            out[i].resize(rank);
            uniform_row_into(rows[i], rank, label, seed, out[i].data());
        }
    });
    return out;
}

std::vector<PermPair> generate_permutation_matrix(const LabelField& label, const Seed& seed, std::size_t k,
                                                  std::size_t rank) {
    require_rank(rank);
    // Because rank is a power of two, w & mask equals w mod rank.
    const std::uint32_t mask = static_cast<std::uint32_t>(rank - 1);
    std::vector<PermPair> pairs(k);
    // Ceiling division, since each digest feeds 8 pairs. For example, k = 20 needs 3 chunks, and
    // the last one supplies 4 pairs.
    const std::size_t chunks = (k + kPairsPerChunk - 1) / kPairsPerChunk;
    const lumra_blake3::hasher::Blake3Hasher hasher(seed);
    platform::pool::for_each_chunk(chunks, kBatch, [&](std::size_t begin, std::size_t end) {
        // These buffers hold kBatch messages, so each range handed out by for_each_chunk must
        // cover at most kBatch chunks.
        std::array<std::array<std::uint8_t, 64>, kBatch> messages;
        std::array<const std::uint8_t*, kBatch> pointers{};
        std::array<std::uint8_t, kBatch * kBlockBytes> digests;
        for (std::size_t c = begin; c < end; ++c) {
            messages[c - begin] = stream_message(label, 4, c);
            pointers[c - begin] = messages[c - begin].data();
        }
        // One batched keyed hash per range. Each chunk writes only its own 8 pairs, so ranges need
        // no lock.
        hasher.keyed_hash_blocks(pointers.data(), end - begin, digests.data());
        for (std::size_t c = begin; c < end; ++c) {
            const std::uint8_t* d = digests.data() + (c - begin) * kBlockBytes;
            const std::size_t first = c * kPairsPerChunk;
            const std::size_t count = std::min(kPairsPerChunk, k - first);
            for (std::size_t i = 0; i < count; ++i) {
                std::uint32_t w = 0;
                // Pair i reads digest bytes 4i..4i+3 as a little-endian u32.
                for (int b = 0; b < 4; ++b) w |= static_cast<std::uint32_t>(d[4 * i + b]) << (8 * b);
                const std::uint32_t x = w & mask;
                // d in 1..rank-1 for a power-of-two rank, so y < rank and y != x.
                const std::uint32_t delta =
                    static_cast<std::uint32_t>((static_cast<std::uint64_t>(w) * mask) >> 32) + 1;
                // Worked example with rank 8 (mask 7) and w = 0x80000005: x = 5, delta =
                // ((0x80000005 * 7) >> 32) + 1 = 4, and y = 5 ^ 4 = 1.
                pairs[first + i] = PermPair{x, x ^ delta};
            }
        }
    });
    return pairs;
}

void matvec_sparse_perm_into(std::span<const std::int8_t> uniform, std::span<const PermPair> perm,
                             std::int8_t* out) {
    const std::size_t rank = uniform.size();
    for (std::size_t j = 0; j < perm.size(); ++j) {
        const PermPair p = perm[j];
        // A pair beyond the uniform row means the row and the permutation disagree on rank, so
        // this stops with a panic instead of reading out of range.
        if (p.x >= rank || p.y >= rank) platform::panicf("permutation pair ({}, {}) outside rank {}", p.x, p.y, rank);
        // Both values lie in -32..31, so the difference stays within -63..63.
        out[j] = static_cast<std::int8_t>(uniform[p.x] - uniform[p.y]);
    }
}

// The noise row has perm.size() values, that is k, not the rank of the uniform row.
Row matvec_sparse_perm(std::span<const std::int8_t> uniform, std::span<const PermPair> perm) {
    Row row(perm.size());
    matvec_sparse_perm_into(uniform, perm, row.data());
    return row;
}

MMSlice compute_noise_for_indices(std::size_t k, std::size_t rank, const Seed& hash1, const Seed& hash2,
                                  std::span<const std::size_t> a_rows, std::span<const std::size_t> b_cols) {
    // All four inputs are built before any noise row, since every row of a side reuses that side's
    // single permutation.
    const auto uniform_a = generate_uniform_random_matrix(a_rows, rank, label_a(), hash2);
    const auto perm_a = generate_permutation_matrix(label_a(), hash2, k, rank);
    const auto perm_b = generate_permutation_matrix(label_b(), hash1, k, rank);
    const auto uniform_b = generate_uniform_random_matrix(b_cols, rank, label_b(), hash1);

    MMSlice slice;
    // Each noise row depends only on its uniform row and the shared permutation, so rows map
    // independently over the pool. The routing list stays empty.
    slice.a = platform::pool::map(uniform_a.size(), [&](std::size_t i) { return matvec_sparse_perm(uniform_a[i], perm_a); });
    slice.bt = platform::pool::map(uniform_b.size(), [&](std::size_t i) { return matvec_sparse_perm(uniform_b[i], perm_b); });
    return slice;
}

}  // namespace holvex::circuit::lumra_noise
