// Version-1 preprocessing helpers. For now the message read of the BLAKE3
// program: the 64-byte block that eight 8-byte pieces of hot rows form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "holvex/v1/circuit/chip/blake3/program.hpp"

namespace holvex::v1::circuit::lumra_preprocess {

// Piece j supplies message bytes 8j .. 8j + 7: bytes [offset, offset + 8) of
// strip `strip` of the A strips (matrix even) or of the B^T strips (matrix
// odd). A strip index beyond its list or a piece reaching past its strip is
// an internal failure (platform::Panic).
chip::blake3::program::Block read_blake_msg_from_matrix(
    std::span<const std::vector<std::uint8_t>> a_strips, std::span<const std::vector<std::uint8_t>> b_strips,
    std::span<const chip::blake3::program::DwordLocation, 8> locations);

}  // namespace holvex::v1::circuit::lumra_preprocess
