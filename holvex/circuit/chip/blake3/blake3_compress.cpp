// The BLAKE3 round in half steps. A half step on (a, b, c, d) with message
// word x and rotations (s1, s2) is
//   a += b + x; d = rotr(d ^ a, s1); c += d; b = rotr(b ^ c, s2)
// with (16, 12) for the first half of G and (8, 7) for the second.
#include "holvex/circuit/chip/blake3/blake3_compress.hpp"

#include <bit>

namespace holvex::circuit::chip::blake3::blake3_compress {
namespace {

inline void half_step(State& v, int a, int b, int c, int d, std::uint32_t x, int s1, int s2) {
    v[a] = v[a] + v[b] + x;
    v[d] = std::rotr(v[d] ^ v[a], s1);
    v[c] = v[c] + v[d];
    v[b] = std::rotr(v[b] ^ v[c], s2);
}

}  // namespace

void compute_blake3_round(RoundSnapshots& out, State& state, const MessageWords& m) {
    // Work on a local copy: `out` and `state` may alias as far as the
    // compiler knows, which would force every word through memory (twice as
    // slow).
    State v = state;
    // Columns.
    half_step(v, 0, 4, 8, 12, m[0], 16, 12);
    half_step(v, 1, 5, 9, 13, m[2], 16, 12);
    half_step(v, 2, 6, 10, 14, m[4], 16, 12);
    half_step(v, 3, 7, 11, 15, m[6], 16, 12);
    out[0] = v;
    half_step(v, 0, 4, 8, 12, m[1], 8, 7);
    half_step(v, 1, 5, 9, 13, m[3], 8, 7);
    half_step(v, 2, 6, 10, 14, m[5], 8, 7);
    half_step(v, 3, 7, 11, 15, m[7], 8, 7);
    out[1] = v;
    // Diagonals.
    half_step(v, 0, 5, 10, 15, m[8], 16, 12);
    half_step(v, 1, 6, 11, 12, m[10], 16, 12);
    half_step(v, 2, 7, 8, 13, m[12], 16, 12);
    half_step(v, 3, 4, 9, 14, m[14], 16, 12);
    out[2] = v;
    half_step(v, 0, 5, 10, 15, m[9], 8, 7);
    half_step(v, 1, 6, 11, 12, m[11], 8, 7);
    half_step(v, 2, 7, 8, 13, m[13], 8, 7);
    half_step(v, 3, 4, 9, 14, m[15], 8, 7);
    out[3] = v;
    state = v;
}

}  // namespace holvex::circuit::chip::blake3::blake3_compress
