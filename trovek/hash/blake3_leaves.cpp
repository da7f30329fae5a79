// Many BLAKE3-based leaf digests at once: the compressions of up to 16
// equal-length leaves run side by side in SIMD lanes.
//
// A leaf of B bytes (its canonical 8-byte little-endian words) is hashed as
// BLAKE3 does: up to 1024 bytes one chunk with ROOT on its last block; up to
// 2048 bytes two chunks (counters 0 and 1) joined by a ROOT parent. The full
// blocks before a partial last block go through the batched kernel, the
// partial block and the parent through the scalar compression. Longer and
// short (own-digest) leaves take the one-by-one path. The batched path is
// checked once against the BLAKE3 library before it is used.
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "lumra_blake3/compress.hpp"
#include "lumra_blake3/simd.hpp"
#include "platform/log.hpp"
#include "trovek/hash/blake3_perm.hpp"

namespace trovek::hash::blake3_perm::detail {

namespace {

namespace b3 = lumra_blake3::hasher;

constexpr std::size_t kLanes = 16;
constexpr std::size_t kChunk = lumra_blake3::CHUNK_LEN;
constexpr std::size_t kBlock = lumra_blake3::BLOCK_LEN;
constexpr std::size_t kMaxBytes = 2 * kChunk;

// The chaining values of one chunk (len bytes, 1..1024, at `offset` of every
// lane), ROOT on its last block when `root`.
void chunk_cvs(b3::Platform platform, const std::uint8_t* const* lanes, std::size_t count, std::size_t offset,
               std::size_t len, std::uint64_t counter, bool root, b3::CvWords* out) {
    const std::uint8_t* inputs[kLanes];
    for (std::size_t i = 0; i < count; ++i) inputs[i] = lanes[i] + offset;
    const std::uint8_t end_flags = b3::CHUNK_END | (root ? b3::ROOT : 0);
    std::uint8_t cvs[kLanes * 32];
    if (len % kBlock == 0) {
        b3::hash_many(platform, inputs, count, len / kBlock, b3::IV, counter, false, 0, b3::CHUNK_START, end_flags,
                      cvs);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = b3::words_from_bytes(std::span<const std::uint8_t, 32>(cvs + 32 * i, 32));
        return;
    }
    const std::size_t full = len / kBlock;
    if (full > 0) b3::hash_many(platform, inputs, count, full, b3::IV, counter, false, 0, b3::CHUNK_START, 0, cvs);
    for (std::size_t i = 0; i < count; ++i) {
        const b3::CvWords cv =
            full > 0 ? b3::words_from_bytes(std::span<const std::uint8_t, 32>(cvs + 32 * i, 32)) : b3::IV;
        std::array<std::uint8_t, kBlock> last{};
        const std::size_t rest = len - full * kBlock;
        std::memcpy(last.data(), inputs[i] + full * kBlock, rest);
        out[i] = b3::compress(cv, last, counter, static_cast<std::uint32_t>(rest),
                              end_flags | (full == 0 ? b3::CHUNK_START : 0));
    }
}

// Digests of `count` lanes of `bytes` bytes each (1..2048), 32 bytes each.
void hash_lanes(b3::Platform platform, const std::uint8_t* const* lanes, std::size_t count, std::size_t bytes,
                std::uint8_t* out) {
    b3::CvWords left[kLanes], right[kLanes];
    if (bytes <= kChunk) {
        chunk_cvs(platform, lanes, count, 0, bytes, 0, true, left);
        for (std::size_t i = 0; i < count; ++i) {
            const b3::Cv d = b3::bytes_from_words(left[i]);
            std::memcpy(out + 32 * i, d.data(), 32);
        }
        return;
    }
    chunk_cvs(platform, lanes, count, 0, kChunk, 0, false, left);
    chunk_cvs(platform, lanes, count, kChunk, bytes - kChunk, 1, false, right);
    for (std::size_t i = 0; i < count; ++i) {
        const b3::Cv d =
            b3::compress_parent(b3::IV, b3::bytes_from_words(left[i]), b3::bytes_from_words(right[i]), b3::ROOT);
        std::memcpy(out + 32 * i, d.data(), 32);
    }
}

// The batched path on this CPU, or none: chosen once, after its digests of
// every length class (one chunk, whole blocks, two chunks) match the library's.
std::optional<b3::Platform> batched_platform() {
    static const std::optional<b3::Platform> chosen = []() -> std::optional<b3::Platform> {
        const b3::Platform platform = b3::detect_platform();
        const auto logger = platform::log::logger("trovek::hash::blake3_perm");
        if (platform == b3::Platform::Portable) {
            logger->debug("batched BLAKE3 leaves: no SIMD level; hashing leaves one by one");
            return std::nullopt;
        }
        for (const std::size_t len : {5, 8, 64, 127, 128, 135, 143, 200, 256}) {
            std::vector<std::uint8_t> data(kLanes * 8 * len);
            for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + len);
            const std::uint8_t* lanes[kLanes];
            for (std::size_t i = 0; i < kLanes; ++i) lanes[i] = data.data() + i * 8 * len;
            std::uint8_t got[kLanes * 32];
            hash_lanes(platform, lanes, kLanes, 8 * len, got);
            for (std::size_t i = 0; i < kLanes; ++i) {
                std::uint8_t want[32];
                hash_two(std::span(lanes[i], 8 * len), {}, want, 32);
                if (std::memcmp(want, got + 32 * i, 32) != 0) {
                    logger->error("batched BLAKE3 leaves disagree with the library; hashing leaves one by one");
                    return std::nullopt;
                }
            }
        }
        logger->debug("batched BLAKE3 leaves: {}", b3::platform_name(platform));
        return platform;
    }();
    return chosen;
}

}  // namespace

void hash_or_noop_many(std::span<const std::span<const GoldilocksField>> inputs, std::uint8_t* out, std::size_t n) {
    const auto platform = batched_platform();
    thread_local std::vector<std::uint8_t> scratch(kLanes * kMaxBytes);
    std::size_t i = 0;
    while (i < inputs.size()) {
        const std::size_t bytes = 8 * inputs[i].size();
        if (bytes <= n || bytes > kMaxBytes || !platform) {
            // Own digest, too long for the lanes, or no batched path.
            if (bytes <= n) {
                std::memset(out + n * i, 0, n);
                write_canonical_bytes(inputs[i], out + n * i);
            } else {
                hash_elements(inputs[i], out + n * i, n);
            }
            ++i;
            continue;
        }
        std::size_t count = 1;
        while (count < kLanes && i + count < inputs.size() && inputs[i + count].size() == inputs[i].size()) ++count;
        const std::uint8_t* lanes[kLanes];
        for (std::size_t k = 0; k < count; ++k) {
            write_canonical_bytes(inputs[i + k], scratch.data() + k * kMaxBytes);
            lanes[k] = scratch.data() + k * kMaxBytes;
        }
        std::uint8_t digests[kLanes * 32];
        hash_lanes(*platform, lanes, count, bytes, digests);
        for (std::size_t k = 0; k < count; ++k) std::memcpy(out + n * (i + k), digests + 32 * k, n);
        i += count;
    }
}

}  // namespace trovek::hash::blake3_perm::detail
