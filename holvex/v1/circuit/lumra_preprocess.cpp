// Message blocks read from the hot rows' strips.
#include "holvex/v1/circuit/lumra_preprocess.hpp"

#include <algorithm>

#include "platform/panic.hpp"

namespace holvex::v1::circuit::lumra_preprocess {

chip::blake3::program::Block read_blake_msg_from_matrix(
    std::span<const std::vector<std::uint8_t>> a_strips, std::span<const std::vector<std::uint8_t>> b_strips,
    std::span<const chip::blake3::program::DwordLocation, 8> locations) {
    chip::blake3::program::Block block{};
    for (std::size_t j = 0; j < 8; ++j) {
        const auto& loc = locations[j];
        // Only bit 0 of the matrix tag matters: an even tag picks the A strips and an odd tag the
        // B^T strips.
        const auto strips = (loc.matrix & 1) == 0 ? a_strips : b_strips;
        if (loc.strip >= strips.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", strips.size(), loc.strip);
        }
        const std::vector<std::uint8_t>& strip = strips[loc.strip];
        // Written as a remaining-length test rather than offset + 8 so the check cannot overflow.
        // For a 16-byte strip, offset 8 fits exactly, while offset 9 leaves only 7 bytes and
        // panics.
        if (loc.offset > strip.size() || strip.size() - loc.offset < 8) {
            platform::panicf("range end index {} out of range for slice of length {}", loc.offset + 8, strip.size());
        }
        // Piece j lands at block bytes 8j..8j+7, so the eight pieces fill all 64 bytes.
        std::copy_n(strip.begin() + static_cast<std::ptrdiff_t>(loc.offset), 8, block.begin() + 8 * j);
    }
    return block;
}

}  // namespace holvex::v1::circuit::lumra_preprocess
