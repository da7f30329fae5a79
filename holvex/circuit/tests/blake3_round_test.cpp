// compute_blake3_round against an independently written BLAKE3 compression
// and against the BLAKE3 C library.
#include <gtest/gtest.h>

#include <blake3.h>

#include <random>

#include "holvex/circuit/chip/blake3/blake3_compress.hpp"
#include "reference_blake3.hpp"

namespace {

using holvex::circuit::chip::blake3::blake3_compress::Blake3Tweak;
using holvex::circuit::chip::blake3::blake3_compress::compute_blake3_round;
using holvex::circuit::chip::blake3::blake3_compress::MessageWords;
using holvex::circuit::chip::blake3::blake3_compress::State;
namespace ref = reference_blake3;

// Seven rounds with the message permuted before every round after the first,
// then the two halves of the state xored.
ref::Words8 compress_by_rounds(const ref::Words8& cv, const std::uint8_t* block, const Blake3Tweak& t) {
    State state = ref::initial_state(cv, t.counter(), t.block_len, t.flags);
    MessageWords m = ref::block_words(block);
    for (int r = 0; r < 7; ++r) {
        if (r > 0) m = ref::permute(m);
        compute_blake3_round(state, m);
    }
    ref::Words8 out;
    for (int i = 0; i < 8; ++i) out[i] = state[i] ^ state[i + 8];
    return out;
}

TEST(Blake3Round, SnapshotsFollowTheHalfSteps) {
    std::mt19937 rng(7);
    State start;
    MessageWords m;
    for (auto& w : start) w = rng();
    for (auto& w : m) w = rng();

    // The textbook round, stopping after the column step and after the whole round.
    ref::Words16 columns = start;
    ref::g(columns, 0, 4, 8, 12, m[0], m[1]);
    ref::g(columns, 1, 5, 9, 13, m[2], m[3]);
    ref::g(columns, 2, 6, 10, 14, m[4], m[5]);
    ref::g(columns, 3, 7, 11, 15, m[6], m[7]);
    ref::Words16 full = start;
    ref::round(full, m);

    // The first half of G on column 0, by hand.
    const std::uint32_t a = start[0] + start[4] + m[0];
    const std::uint32_t d = std::rotr(start[12] ^ a, 16);
    const std::uint32_t c = start[8] + d;
    const std::uint32_t b = std::rotr(start[4] ^ c, 12);

    State state = start;
    const auto out = compute_blake3_round(state, m);
    EXPECT_EQ(out[0][0], a);
    EXPECT_EQ(out[0][4], b);
    EXPECT_EQ(out[0][8], c);
    EXPECT_EQ(out[0][12], d);
    EXPECT_EQ(out[1], columns);
    EXPECT_EQ(out[3], full);
    EXPECT_EQ(state, full);
    // The diagonal first halves leave the second-half inputs of the diagonal
    // step: finishing them by hand from out[2] reproduces the full round.
    ref::Words16 finish = out[2];
    const int diag[4][4] = {{0, 5, 10, 15}, {1, 6, 11, 12}, {2, 7, 8, 13}, {3, 4, 9, 14}};
    for (int i = 0; i < 4; ++i) {
        auto [pa, pb, pc, pd] = diag[i];
        finish[pa] = finish[pa] + finish[pb] + m[9 + 2 * i];
        finish[pd] = std::rotr(finish[pd] ^ finish[pa], 8);
        finish[pc] = finish[pc] + finish[pd];
        finish[pb] = std::rotr(finish[pb] ^ finish[pc], 7);
    }
    EXPECT_EQ(finish, full);
}

TEST(Blake3Round, SevenRoundsEqualTheTextbookCompression) {
    std::mt19937 rng(11);
    const Blake3Tweak tweaks[] = {
        {.counter_low = 0, .block_len = 64, .flags = 0, .counter_high = 0},
        {.counter_low = 5, .block_len = 64, .flags = 1 | 16, .counter_high = 0},
        {.counter_low = 0xFFFFFFFF, .block_len = 17, .flags = 2 | 8 | 16, .counter_high = 0xABCD},
        {.counter_low = 0, .block_len = 64, .flags = 4 | 16, .counter_high = 0},
    };
    for (const Blake3Tweak& t : tweaks) {
        ref::Words8 cv;
        std::uint8_t block[64];
        for (auto& w : cv) w = rng();
        for (auto& b : block) b = static_cast<std::uint8_t>(rng());
        EXPECT_EQ(compress_by_rounds(cv, block, t), ref::compress(cv, block, t.counter(), t.block_len, t.flags));
    }
}

TEST(Blake3Round, SevenRoundsEqualTheLibraryOnOneBlock) {
    // A keyed hash of at most 64 bytes is one compression of the zero-padded
    // block under the key with counter 0 and CHUNK_START | CHUNK_END | ROOT |
    // KEYED_HASH; the library's 32-byte output is its chaining value.
    for (const std::size_t len : {0, 1, 33, 63, 64}) {
        std::uint8_t key[32];
        std::uint8_t block[64] = {};
        for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(7 * i + 1);
        for (std::size_t i = 0; i < len; ++i) block[i] = static_cast<std::uint8_t>(i * 13 + 5);

        blake3_hasher h;
        blake3_hasher_init_keyed(&h, key);
        blake3_hasher_update(&h, block, len);
        ref::Bytes32 expected;
        blake3_hasher_finalize(&h, expected.data(), expected.size());

        const Blake3Tweak t{.counter_low = 0, .block_len = static_cast<std::uint32_t>(len), .flags = 1 | 2 | 8 | 16};
        EXPECT_EQ(ref::bytes(compress_by_rounds(ref::words(key), block, t)), expected) << "len " << len;
    }
}

}  // namespace
