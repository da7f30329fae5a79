/*
 * Implements the portable BLAKE3 compression and the chunk and parent steps built on it. compress
 * loads the block as sixteen little-endian words, fills a 16-word state from the input chaining
 * value, four IV words, the split counter, the block length and the flags, and runs seven rounds
 * whose message order comes from a schedule computed at compile time. compress_chunk chains
 * compress over a chunk's blocks, starting from the key words, and compress_parent runs one
 * compression over two concatenated child values. Results cross between word and byte form only
 * through words_from_bytes and bytes_from_words.
 */
#include "lumra_blake3/compress.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/panic.hpp"

namespace lumra_blake3::hasher {
namespace {

using State = std::array<std::uint32_t, 16>;

// The message word order of each of the 7 rounds: round 0 is the identity and
// each next round applies the BLAKE3 permutation to the previous order.
constexpr std::array<std::array<std::uint8_t, 16>, 7> make_schedule() {
    // Entry i gives the position in the previous round's order that the next round takes at
    // position i.
    constexpr std::array<std::uint8_t, 16> permutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
    std::array<std::array<std::uint8_t, 16>, 7> schedule{};
    for (std::uint8_t i = 0; i < 16; ++i) schedule[0][i] = i;
    for (std::size_t r = 1; r < 7; ++r) {
        // For example, schedule[1][0] = schedule[0][2] = 2, and each later round permutes the
        // round before it.
        for (std::size_t i = 0; i < 16; ++i) schedule[r][i] = schedule[r - 1][permutation[i]];
    }
    return schedule;
}
// Built at compile time, so each compression only indexes this table.
constexpr auto kSchedule = make_schedule();

// Forced inline also where the optimiser would not inline (-O1 in the
// sanitizer tree): out of line, every state word is a checked memory access,
// which made the compression the sanitizer tests' hottest code.
[[gnu::always_inline]] inline void g(State& s, std::size_t a, std::size_t b, std::size_t c, std::size_t d,
                                     std::uint32_t mx, std::uint32_t my) {
    // Unsigned 32-bit additions wrap modulo 2^32, which the mixing relies on.
    s[a] = s[a] + s[b] + mx;
    s[d] = std::rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + my;
    s[d] = std::rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = std::rotr(s[b] ^ s[c], 7);
}

// Assembles the word byte by byte, so the result is little-endian on any host and needs no
// alignment.
[[gnu::always_inline]] inline std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

CvWords compress(const CvWords& cv, std::span<const std::uint8_t, BLOCK_LEN> block, std::uint64_t counter,
                 std::uint32_t block_len, std::uint32_t flags) {
    std::array<std::uint32_t, 16> m;
    for (std::size_t i = 0; i < 16; ++i) m[i] = load32(block.data() + 4 * i);

    // The 64-bit counter fills two words, low word first, so counters above 2^32 keep their high
    // bits.
    State s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7],
               IV[0], IV[1], IV[2], IV[3],
               static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32), block_len, flags};
    // Seven iterations, one per schedule row; each row decides which message words feed the eight
    // G calls.
    for (const auto& order : kSchedule) {
        // Columns, then diagonals.
        g(s, 0, 4, 8, 12, m[order[0]], m[order[1]]);
        g(s, 1, 5, 9, 13, m[order[2]], m[order[3]]);
        g(s, 2, 6, 10, 14, m[order[4]], m[order[5]]);
        g(s, 3, 7, 11, 15, m[order[6]], m[order[7]]);
        g(s, 0, 5, 10, 15, m[order[8]], m[order[9]]);
        g(s, 1, 6, 11, 12, m[order[10]], m[order[11]]);
        g(s, 2, 7, 8, 13, m[order[12]], m[order[13]]);
        g(s, 3, 4, 9, 14, m[order[14]], m[order[15]]);
    }
    CvWords out;
    // Only eight output words are formed, each folding the upper half of the state into the lower.
    for (std::size_t i = 0; i < 8; ++i) out[i] = s[i] ^ s[i + 8];
    return out;
}

CvWords words_from_bytes(std::span<const std::uint8_t, 32> bytes) {
    CvWords w;
    for (std::size_t i = 0; i < 8; ++i) w[i] = load32(bytes.data() + 4 * i);
    return w;
}

Cv bytes_from_words(const CvWords& words) {
    Cv out;
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    }
    return out;
}

Cv compress_chunk(const CvWords& key_words, std::span<const std::uint8_t> chunk, std::uint64_t counter,
                  std::uint8_t flags, bool root) {
    if (chunk.size() > CHUNK_LEN) platform::panicf("chunk of {} bytes exceeds {} bytes", chunk.size(), CHUNK_LEN);
    // Rounds the length up to whole blocks but never below one. For example, 1000 bytes gives 16
    // blocks, the last holding 40 bytes; empty input gives one block of length 0.
    const std::size_t blocks = std::max<std::size_t>(1, (chunk.size() + BLOCK_LEN - 1) / BLOCK_LEN);
    CvWords h = key_words;
    for (std::size_t j = 0; j < blocks; ++j) {
        const std::size_t offset = j * BLOCK_LEN;
        // offset stays at or below chunk.size() for every j, so the subtraction cannot wrap; it is
        // 0 only for empty input.
        const std::size_t len = std::min(BLOCK_LEN, chunk.size() - offset);
        Block block{};
        // Skipping the copy for length 0 keeps an empty span's data pointer out of memcpy; the
        // block stays zero-filled.
        if (len != 0) std::memcpy(block.data(), chunk.data() + offset, len);
        std::uint32_t block_flags = flags;
        if (j == 0) block_flags |= CHUNK_START;
        // A one-block chunk gets CHUNK_START and CHUNK_END on the same block.
        if (j + 1 == blocks) block_flags |= CHUNK_END | (root ? ROOT : 0);
        // Every block of the chunk uses the same counter; only the chaining value moves from block
        // to block.
        h = compress(h, block, counter, static_cast<std::uint32_t>(len), block_flags);
    }
    return bytes_from_words(h);
}

Cv compress_parent(const CvWords& key_words, const Cv& left, const Cv& right, std::uint8_t flags) {
    Block block;
    std::memcpy(block.data(), left.data(), OUT_LEN);
    std::memcpy(block.data() + OUT_LEN, right.data(), OUT_LEN);
    // The key words are the input chaining value of every parent, whatever the children are.
    return bytes_from_words(compress(key_words, block, 0, BLOCK_LEN, flags | PARENT));
}

}  // namespace lumra_blake3::hasher
