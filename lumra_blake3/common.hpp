// Sizes and value types shared by the BLAKE3 digests, the chunk hashing and
// the keyed chunk Merkle tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumra_blake3 {

// A BLAKE3 chunk, which is also the leaf of the keyed chunk Merkle tree.
inline constexpr std::size_t CHUNK_LEN = 1024;
// A BLAKE3 message block; a chunk has 16 of them.
inline constexpr std::size_t BLOCK_LEN = 64;
inline constexpr std::size_t KEY_LEN = 32;
inline constexpr std::size_t OUT_LEN = 32;

namespace hasher {

using Digest = std::array<std::uint8_t, OUT_LEN>;
using Key = std::array<std::uint8_t, KEY_LEN>;
// A chaining value: eight 32-bit words written little-endian.
using Cv = std::array<std::uint8_t, OUT_LEN>;
using CvWords = std::array<std::uint32_t, 8>;
using Block = std::array<std::uint8_t, BLOCK_LEN>;

}  // namespace hasher

namespace merkle {
using Chunk = std::array<std::uint8_t, CHUNK_LEN>;

// Nodes in the layer above a layer of n nodes: pairs from the left, an odd
// last node carried up.
constexpr std::size_t half_up(std::size_t n) { return n / 2 + n % 2; }
}  // namespace merkle

}  // namespace lumra_blake3
