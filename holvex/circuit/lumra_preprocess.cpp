// Message blocks of opened matrix rows.
#include "holvex/circuit/lumra_preprocess.hpp"

#include <cstring>

#include "platform/panic.hpp"

namespace holvex::circuit::lumra_preprocess {

using chip::blake3::program::Block;
using chip::blake3::program::StripPiece;

// Piece j fills bytes 8j..8j+7 of the block.
Block read_blake_msg_from_matrix(const chip::blake3::program::ProgramWitness& strips,
                                 std::span<const StripPiece, 8> pieces) {
    Block block;
    for (std::size_t j = 0; j < 8; ++j) {
        const StripPiece& piece = pieces[j];
        if (piece.matrix > 1) platform::panicf("strip piece names matrix {}", piece.matrix);
        const auto& side = piece.matrix == 0 ? strips.s_a : strips.s_b;
        if (piece.strip >= side.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", side.size(), piece.strip);
        }
        const std::vector<std::uint8_t>& strip = side[piece.strip];
        // The check is written as a subtraction so that a huge offset cannot make offset + 8 wrap
        // past it.
        if (piece.offset > strip.size() || strip.size() - piece.offset < 8) {
            platform::panicf("range end index {} out of range for slice of length {}", piece.offset + 8,
                             strip.size());
        }
        std::memcpy(block.data() + 8 * j, strip.data() + piece.offset, 8);
    }
    return block;
}

std::uint64_t read_routing_dword(const lumra_noise::MMSlice& strips, std::size_t n, std::size_t offset) {
    // Checked before indexing, so a bad strip number stops with a panic instead of reading past
    // the vector.
    if (n >= strips.routing.size()) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", strips.routing.size(), n);
    }
    const auto& strip = strips.routing[n];
    if (offset > strip.size() || strip.size() - offset < 8) {
        platform::panicf("range end index {} out of range for slice of length {}", offset + 8, strip.size());
    }
    std::uint64_t v = 0;
    // Routing rows hold int8 values. Casting to uint8 before widening stops a negative byte from
    // sign-extending into higher bytes, so -1 contributes only 0xFF.
    for (std::size_t j = 0; j < 8; ++j) v |= std::uint64_t{static_cast<std::uint8_t>(strip[offset + j])} << (8 * j);
    return v;
}

}  // namespace holvex::circuit::lumra_preprocess
