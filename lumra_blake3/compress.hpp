// The BLAKE3 compression function and the chunk/parent steps built on it.
//
// This is the portable scalar form: a 16-word state (chaining value, the first
// four IV words, counter low/high, block length, flags), 7 rounds of the
// G mixing function with the fixed message permutation between rounds, and
// the chaining value taken as word i xor word i + 8. It is the reference that
// the batched SIMD routines are tested against, and it is what the single
// chunk, parent and root steps of the keyed chunk tree use.
#pragma once

#include <cstdint>
#include <span>

#include "lumra_blake3/common.hpp"

namespace lumra_blake3::hasher {

// Domain flags.
inline constexpr std::uint8_t CHUNK_START = 1;
inline constexpr std::uint8_t CHUNK_END = 2;
inline constexpr std::uint8_t PARENT = 4;
inline constexpr std::uint8_t ROOT = 8;
inline constexpr std::uint8_t KEYED_HASH = 16;

inline constexpr CvWords IV = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                               0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// One compression: input chaining value, a 64-byte block (message words read
// little-endian), the 64-bit counter, the block's real length (0..64) and the
// flags. Returns the output chaining value.
CvWords compress(const CvWords& cv, std::span<const std::uint8_t, BLOCK_LEN> block, std::uint64_t counter,
                 std::uint32_t block_len, std::uint32_t flags);

// 32 bytes read as eight little-endian words, and back.
CvWords words_from_bytes(std::span<const std::uint8_t, 32> bytes);
Cv bytes_from_words(const CvWords& words);

// The chained compressions of one chunk of 0..1024 bytes: every block carries
// `flags`, the first also CHUNK_START, the last also CHUNK_END and, when
// `root` is set, ROOT. The last block is zero-filled to 64 bytes and carries
// its real length; empty input is one empty block (as in BLAKE3).
// Throws platform::Panic when `chunk` is longer than CHUNK_LEN.
Cv compress_chunk(const CvWords& key_words, std::span<const std::uint8_t> chunk, std::uint64_t counter,
                  std::uint8_t flags, bool root);

// A parent node: compress(key words, left || right, counter 0, 64, flags | PARENT).
Cv compress_parent(const CvWords& key_words, const Cv& left, const Cv& right, std::uint8_t flags);

}  // namespace lumra_blake3::hasher
