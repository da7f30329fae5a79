// Native Poseidon: the reference definition and the scalar fast form.
//
// Fast form (what every native hash runs):
//  - full rounds: constants added with one overflow correction, S-box x^7,
//    and the MDS layer on the 32-bit halves of each element: every MDS
//    coefficient is below 64, so a row of 13 half-products stays below 2^42
//    and needs no 128-bit arithmetic; the halves are recombined as
//    lo + 2^32 hi (< 2^75) and reduced once;
//  - partial rounds in the sparse form: one constant vector and one dense
//    11 x 11 matrix up front, then per round the S-box on element 0, one
//    constant, an 11-term dot product with W_HAT and 11 products with V.
// All loops have constant bounds over constexpr tables, so the compiler
// unrolls them and the constants become immediate operands.
#include "trovek/hash/poseidon.hpp"

#include "trovek/hash/poseidon_scalar.hpp"

namespace trovek::hash::poseidon {

namespace c = poseidon_constants;
using namespace detail;

namespace {

[[gnu::always_inline]] inline void constant_layer(u64 (&s)[12], std::size_t round) {
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = add_canonical(s[i], c::ROUND_CONSTANTS[12 * round + i]);
}

[[gnu::always_inline]] inline void sbox_layer(u64 (&s)[12]) {
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = sbox(s[i]);
}

[[gnu::always_inline]] inline void mds_layer(u64 (&s)[12]) {
    u64 lo[12], hi[12];
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) {
        lo[i] = s[i] & 0xffffffffull;
        hi[i] = s[i] >> 32;
    }
#pragma GCC unroll 12
    for (std::size_t r = 0; r < 12; ++r) {
        u64 sl = c::MDS_DIAGONAL[r] * lo[r];
        u64 sh = c::MDS_DIAGONAL[r] * hi[r];
#pragma GCC unroll 12
        for (std::size_t i = 0; i < 12; ++i) {
            sl += c::MDS_CIRCULANT[i] * lo[(i + r) % 12];
            sh += c::MDS_CIRCULANT[i] * hi[(i + r) % 12];
        }
        // sl, sh < 13 * 64 * 2^32 < 2^42: lo + 2^32 hi < 2^75.
        const u128 x = (static_cast<u128>(sh) << 32) + sl;
        s[r] = reduce_small_hi(static_cast<u64>(x), static_cast<u64>(x >> 64));
    }
}

[[gnu::always_inline]] inline void full_rounds_raw(u64 (&s)[12], std::size_t& round) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < HALF_N_FULL_ROUNDS; ++k) {
        constant_layer(s, round);
        sbox_layer(s);
        mds_layer(s);
        ++round;
    }
}

[[gnu::always_inline]] inline void partial_rounds_raw(u64 (&s)[12]) {
    // Set-up: first-round constants, then elements 1..11 times the dense matrix.
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = add_canonical(s[i], c::PARTIAL_FIRST_ROUND_CONSTANTS[i]);
    u64 t[12];
    t[0] = s[0];
#pragma GCC unroll 11
    for (std::size_t col = 1; col < 12; ++col) {
        Acc192 acc;
#pragma GCC unroll 11
        for (std::size_t row = 1; row < 12; ++row) {
            acc.add(static_cast<u128>(s[row]) * c::PARTIAL_INITIAL_MATRIX[(row - 1) * 11 + (col - 1)]);
        }
        t[col] = acc.reduce();
    }
#pragma GCC unroll 12
    for (std::size_t i = 0; i < 12; ++i) s[i] = t[i];

#pragma GCC unroll 22
    for (std::size_t r = 0; r < N_PARTIAL_ROUNDS; ++r) {
        const u64 s0 = add_canonical(sbox(s[0]), c::PARTIAL_ROUND_CONSTANTS[r]);
        Acc192 d;
        d.add(static_cast<u128>(s0) * 25);
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) d.add(static_cast<u128>(s[j]) * c::PARTIAL_ROUND_W_HAT[r * 11 + j - 1]);
#pragma GCC unroll 11
        for (std::size_t j = 1; j < 12; ++j) {
            // s0 V + s[j] <= (2^64 - 1)(p - 1) + 2^64 - 1 < 2^128.
            s[j] = reduce128(static_cast<u128>(s0) * c::PARTIAL_ROUND_V[r * 11 + j - 1] + s[j]);
        }
        s[0] = d.reduce();
    }
}

}  // namespace

State poseidon_scalar(const State& input) {
    u64 s[12];
    for (std::size_t i = 0; i < 12; ++i) s[i] = input[i].value;
    std::size_t round = 0;
    full_rounds_raw(s, round);
    partial_rounds_raw(s);
    round += N_PARTIAL_ROUNDS;
    full_rounds_raw(s, round);
    // Canonical output words, so that every kernel returns the same bits.
    State out;
    for (std::size_t i = 0; i < 12; ++i) out[i] = GoldilocksField(GoldilocksField(s[i]).canonical());
    return out;
}

State Poseidon::poseidon(const State& input) { return poseidon_scalar(input); }

void Poseidon::full_rounds(State& state, std::size_t& round_ctr) {
    if (round_ctr + HALF_N_FULL_ROUNDS > N_ROUNDS) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", c::ROUND_CONSTANTS.size(),
                         SPONGE_WIDTH * std::max(round_ctr, N_ROUNDS));
    }
    u64 s[12];
    for (std::size_t i = 0; i < 12; ++i) s[i] = state[i].value;
    full_rounds_raw(s, round_ctr);
    for (std::size_t i = 0; i < 12; ++i) state[i] = GoldilocksField(s[i]);
}

State poseidon_reference(const State& input) {
    State s = input;
    for (std::size_t r = 0; r < N_ROUNDS; ++r) {
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) s[i] += GoldilocksField(c::ROUND_CONSTANTS[12 * r + i]);
        const bool full = r < HALF_N_FULL_ROUNDS || r >= HALF_N_FULL_ROUNDS + N_PARTIAL_ROUNDS;
        if (full) {
            for (auto& x : s) x = x.exp_u64(7);
        } else {
            s[0] = s[0].exp_u64(7);
        }
        State t;
        for (std::size_t row = 0; row < SPONGE_WIDTH; ++row) {
            GoldilocksField acc = GoldilocksField(c::MDS_DIAGONAL[row]) * s[row];
            for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
                acc += GoldilocksField(c::MDS_CIRCULANT[i]) * s[(i + row) % SPONGE_WIDTH];
            }
            t[row] = acc;
        }
        s = t;
    }
    return s;
}

}  // namespace trovek::hash::poseidon
