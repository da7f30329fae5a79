// Zero padding of byte strings to whole BLAKE3 chunks. Every byte string that
// is committed in a keyed chunk tree is padded this way first, so that every
// leaf of its tree is a full 1024-byte chunk.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lumra_blake3/common.hpp"

namespace lumra_blake3::merkle {

// A copy of `data` followed by zero bytes up to the next multiple of
// CHUNK_LEN. Empty data stays empty; a length that is already a multiple is
// copied unchanged.
std::vector<std::uint8_t> pad_to_chunk_boundary(std::span<const std::uint8_t> data);

}  // namespace lumra_blake3::merkle
