// One-shot BLAKE3 digests of byte strings, plain or keyed, through the
// reference BLAKE3 library. Every plain or keyed BLAKE3 hash of bytes in the
// job model and the miner goes through blake3_digest.
#pragma once

#include <optional>
#include <span>

#include "lumra_blake3/common.hpp"

namespace lumra_blake3::hasher {

// BLAKE3 of `data`; with a key, the BLAKE3 keyed hash under that key.
// Empty data is allowed. Runs on the caller's thread.
Digest blake3_digest(std::span<const std::uint8_t> data, const std::optional<Key>& key = std::nullopt);

}  // namespace lumra_blake3::hasher
