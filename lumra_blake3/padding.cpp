/*
 * Copies the data and appends zero bytes up to the next multiple of CHUNK_LEN; for example, 1025
 * bytes become 2048.
 */
#include "lumra_blake3/padding.hpp"

namespace lumra_blake3::merkle {

std::vector<std::uint8_t> pad_to_chunk_boundary(std::span<const std::uint8_t> data) {
    const std::size_t tail = data.size() % CHUNK_LEN;
    std::vector<std::uint8_t> out;
    // Reserves the final padded size so that the resize below fills in zeros without reallocating.
    out.reserve(data.size() + (tail == 0 ? 0 : CHUNK_LEN - tail));
    out.assign(data.begin(), data.end());
    if (tail != 0) out.resize(data.size() + CHUNK_LEN - tail, 0);
    return out;
}

}  // namespace lumra_blake3::merkle
