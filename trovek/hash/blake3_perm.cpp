// BLAKE3 permutation and hasher on top of the reference BLAKE3 library.
#include "trovek/hash/blake3_perm.hpp"

#include <blake3.h>

#include <bit>
#include <cstring>
#include <vector>

namespace trovek::hash::blake3_perm {

namespace {

// Reads 8 bytes as a little-endian word on any host; memcpy avoids unaligned loads, and the
// big-endian byteswap mirrors write_canonical_bytes.
std::uint64_t read_le(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    return w;
}

}  // namespace

void Blake3Permutation::permute() { refill(WIDTH); }

void Blake3Permutation::refill(std::size_t count) {
    std::uint8_t input[8 * WIDTH];
    // The whole 12-element state, 96 bytes, is absorbed even when only count elements are
    // refilled, so elements beyond count still shape the output.
    detail::write_canonical_bytes(state, input);
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, input, sizeof input);

    std::uint8_t block[64];
    std::uint64_t seek = 0;
    std::size_t filled = 0;
    // Each pass reads the next 64 output bytes at offset seek. A rejected word leaves filled
    // short, so another block follows; refilling 12 elements always takes at least two blocks.
    while (filled < count) {
        blake3_hasher_finalize_seek(&hasher, seek, block, sizeof block);
        seek += sizeof block;
        // The state can be overwritten in place because its bytes were absorbed before the loop.
        filled = detail::accept_block_words(block, state, filled, count);
    }
}

namespace detail {

void write_canonical_bytes(std::span<const GoldilocksField> elements, std::uint8_t* out) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::uint64_t c = elements[i].canonical();
        if constexpr (std::endian::native == std::endian::big) c = std::byteswap(c);
        std::memcpy(out + 8 * i, &c, sizeof c);
    }
}

std::size_t accept_block_words(const std::uint8_t (&block)[64], std::span<GoldilocksField> state, std::size_t filled,
                               std::size_t count) {
    for (std::size_t k = 0; k < 8 && filled < count; ++k) {
        const std::uint64_t w = read_le(block + 8 * k);
        if (w < GoldilocksField::ORDER) state[filled++] = GoldilocksField(w);
    }
    return filled;
}

void hash_elements(std::span<const GoldilocksField> elements, std::uint8_t* out, std::size_t n) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    // One buffer for the whole byte form; small inputs stay on the stack.
    constexpr std::size_t kStack = 8 * 256;
    // Up to 256 elements (2048 bytes) use the stack buffer; longer inputs allocate.
    if (elements.size() * 8 <= kStack) {
        std::uint8_t buf[kStack];
        detail::write_canonical_bytes(elements, buf);
        blake3_hasher_update(&hasher, buf, elements.size() * 8);
    } else {
        std::vector<std::uint8_t> buf(elements.size() * 8);
        detail::write_canonical_bytes(elements, buf.data());
        blake3_hasher_update(&hasher, buf.data(), buf.size());
    }
    std::uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    // n must not exceed BLAKE3_OUT_LEN, the 32 bytes finalized here.
    std::memcpy(out, digest, n);
}

void hash_two(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::uint8_t* out, std::size_t n) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, a.data(), a.size());
    // Feeding a and then b into one hasher digests their concatenation without copying both into
    // one buffer.
    blake3_hasher_update(&hasher, b.data(), b.size());
    std::uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    std::memcpy(out, digest, n);
}

}  // namespace detail

}  // namespace trovek::hash::blake3_perm
