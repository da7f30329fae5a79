// A deliberately plain BLAKE3 written for the tests only: the textbook
// compression (G applied column by column, then diagonal by diagonal, with
// the message permutation between rounds) and the keyed chunk tree over
// zero-padded bytes. It shares no code with the library under test; the
// tests also compare its roots with the BLAKE3 C library.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace reference_blake3 {

using Words16 = std::array<std::uint32_t, 16>;
using Words8 = std::array<std::uint32_t, 8>;
using Bytes32 = std::array<std::uint8_t, 32>;

inline constexpr std::uint32_t CHUNK_START = 1, CHUNK_END = 2, PARENT = 4, ROOT = 8, KEYED_HASH = 16;
inline constexpr Words8 IV = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
inline constexpr std::array<int, 16> PERMUTATION = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

inline void g(Words16& v, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
    v[a] = v[a] + v[b] + x;
    v[d] = std::rotr(v[d] ^ v[a], 16);
    v[c] = v[c] + v[d];
    v[b] = std::rotr(v[b] ^ v[c], 12);
    v[a] = v[a] + v[b] + y;
    v[d] = std::rotr(v[d] ^ v[a], 8);
    v[c] = v[c] + v[d];
    v[b] = std::rotr(v[b] ^ v[c], 7);
}

inline void round(Words16& v, const Words16& m) {
    g(v, 0, 4, 8, 12, m[0], m[1]);
    g(v, 1, 5, 9, 13, m[2], m[3]);
    g(v, 2, 6, 10, 14, m[4], m[5]);
    g(v, 3, 7, 11, 15, m[6], m[7]);
    g(v, 0, 5, 10, 15, m[8], m[9]);
    g(v, 1, 6, 11, 12, m[10], m[11]);
    g(v, 2, 7, 8, 13, m[12], m[13]);
    g(v, 3, 4, 9, 14, m[14], m[15]);
}

inline Words16 permute(const Words16& m) {
    Words16 out;
    for (int i = 0; i < 16; ++i) out[i] = m[PERMUTATION[i]];
    return out;
}

inline Words16 initial_state(const Words8& cv, std::uint64_t counter, std::uint32_t block_len, std::uint32_t flags) {
    return {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7], IV[0], IV[1], IV[2], IV[3],
            static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32), block_len, flags};
}

inline Words16 block_words(const std::uint8_t* block) {
    Words16 m;
    for (int i = 0; i < 16; ++i) {
        m[i] = block[4 * i] | (block[4 * i + 1] << 8) | (block[4 * i + 2] << 16) |
               (std::uint32_t{block[4 * i + 3]} << 24);
    }
    return m;
}

inline Words8 compress(const Words8& cv, const std::uint8_t* block, std::uint64_t counter, std::uint32_t block_len,
                       std::uint32_t flags) {
    Words16 v = initial_state(cv, counter, block_len, flags);
    Words16 m = block_words(block);
    for (int r = 0; r < 7; ++r) {
        round(v, m);
        m = permute(m);
    }
    Words8 out;
    for (int i = 0; i < 8; ++i) out[i] = v[i] ^ v[i + 8];
    return out;
}

inline Words8 words(const std::uint8_t* bytes) {
    Words8 w;
    for (int i = 0; i < 8; ++i) {
        w[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) | (std::uint32_t{bytes[4 * i + 3]} << 24);
    }
    return w;
}

inline Bytes32 bytes(const Words8& w) {
    Bytes32 out;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(w[i] >> (8 * j));
    }
    return out;
}

// The chaining value of the subtree over the whole chunks [start, end) of
// `data` (a multiple of 1024 bytes), keyed; `root` marks the tree's root.
inline Words8 subtree_cv(const std::vector<std::uint8_t>& data, const Words8& key, std::size_t start,
                         std::size_t end, bool root) {
    const std::uint32_t root_flag = root ? ROOT : 0;
    if (end - start == 1024) {
        Words8 cv = key;
        for (std::size_t b = 0; b < 16; ++b) {
            std::uint32_t flags = KEYED_HASH;
            if (b == 0) flags |= CHUNK_START;
            if (b == 15) flags |= CHUNK_END | root_flag;
            cv = compress(cv, data.data() + start + 64 * b, start / 1024, 64, flags);
        }
        return cv;
    }
    // Left subtree: the largest power of two number of chunks below the total.
    const std::size_t chunks = (end - start) / 1024;
    std::size_t left = 1;
    while (2 * left < chunks) left *= 2;
    const std::size_t mid = start + left * 1024;
    const Bytes32 l = bytes(subtree_cv(data, key, start, mid, false));
    const Bytes32 r = bytes(subtree_cv(data, key, mid, end, false));
    std::uint8_t block[64];
    std::memcpy(block, l.data(), 32);
    std::memcpy(block + 32, r.data(), 32);
    return compress(key, block, 0, 64, PARENT | KEYED_HASH | root_flag);
}

}  // namespace reference_blake3
