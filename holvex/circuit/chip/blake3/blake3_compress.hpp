// One BLAKE3 round split into half steps, and the per-compression parameters.
//
// The trace of the mining STARK proves a BLAKE3 compression over eight rows:
// the first row holds the initial state and each of the seven transitions
// performs one round. The BLAKE3 chip needs the state after every half of the
// column and diagonal steps, so the round here returns four snapshots instead
// of mixing the G function in one go. The message words must already be in
// the order the round uses them (the caller applies the BLAKE3 message
// permutation between rounds). Seven rounds over the usual initial state,
// followed by xoring the two halves of the state, give the compression's
// output chaining value.
#pragma once

#include <array>
#include <cstdint>

namespace holvex::circuit::chip::blake3::blake3_compress {

using State = std::array<std::uint32_t, 16>;
using MessageWords = std::array<std::uint32_t, 16>;
using RoundSnapshots = std::array<State, 4>;

// The parameters of one compression besides its chaining value and message:
// the 48-bit block counter (counter_low + 2^32 * counter_high), the number of
// message bytes in the block and the BLAKE3 domain flags. The default is the
// tweak that a compression without explicit parameters uses.
struct Blake3Tweak {
    std::uint32_t counter_low = 0;
    std::uint32_t block_len = 64;
    std::uint32_t flags = 0;
    std::uint16_t counter_high = 0;

    std::uint64_t counter() const { return counter_low | (std::uint64_t{counter_high} << 32); }

    friend bool operator==(const Blake3Tweak&, const Blake3Tweak&) = default;
};

// One round on `state` with message words `m`, taken in the order given:
//   out[0]: after the first halves of the four column G steps (words 0,2,4,6)
//   out[1]: after their second halves (words 1,3,5,7)
//   out[2]: after the first halves of the diagonal G steps (words 8,10,12,14)
//   out[3]: after their second halves (words 9,11,13,15)
// `state` is left equal to out[3]. Cannot fail.
void compute_blake3_round(RoundSnapshots& out, State& state, const MessageWords& m);

// Same, returning the snapshots.
inline RoundSnapshots compute_blake3_round(State& state, const MessageWords& m) {
    RoundSnapshots out;
    compute_blake3_round(out, state, m);
    return out;
}

}  // namespace holvex::circuit::chip::blake3::blake3_compress
