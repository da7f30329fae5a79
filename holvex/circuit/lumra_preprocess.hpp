// Reading the message blocks of compressions that hash opened matrix rows.
#pragma once

#include <array>
#include <span>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "holvex/circuit/lumra_noise.hpp"

namespace holvex::circuit::lumra_preprocess {

// The 64-byte message block made of eight 8-byte strip pieces, in order:
// bytes [offset, offset + 8) of strip `strip` of s_a (matrix 0) or s_b
// (matrix 1). A strip or byte range outside the strips, or another matrix
// value, is an internal failure (platform::Panic).
chip::blake3::program::Block read_blake_msg_from_matrix(
    const chip::blake3::program::ProgramWitness& strips,
    std::span<const chip::blake3::program::StripPiece, 8> pieces);

// The little-endian 64-bit value of bytes [offset, offset + 8) of routing
// strip n (the third list of the strips). Out of range is an internal failure.
std::uint64_t read_routing_dword(const lumra_noise::MMSlice& strips, std::size_t n, std::size_t offset);

}  // namespace holvex::circuit::lumra_preprocess
