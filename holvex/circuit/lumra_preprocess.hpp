// Reading the message blocks of compressions that hash opened matrix rows.
#pragma once

#include <array>
#include <span>

#include "holvex/circuit/chip/blake3/program.hpp"

namespace holvex::circuit::lumra_preprocess {

// The 64-byte message block made of eight 8-byte strip pieces, in order:
// bytes [offset, offset + 8) of strip `strip` of s_a (matrix 0) or s_b
// (matrix 1). A strip or byte range outside the strips, or another matrix
// value, is an internal failure (platform::Panic).
chip::blake3::program::Block read_blake_msg_from_matrix(
    const chip::blake3::program::ProgramWitness& strips,
    std::span<const chip::blake3::program::StripPiece, 8> pieces);

}  // namespace holvex::circuit::lumra_preprocess
