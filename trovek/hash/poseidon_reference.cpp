// The Poseidon permutation written straight from its definition: constants,
// S-box x^7 on all (full rounds) or the first (partial rounds) element, then
// the dense MDS matrix. Slow; the fast forms are tested against it.
#include "trovek/hash/poseidon.hpp"

#include "trovek/hash/poseidon_constants.hpp"

namespace trovek::hash::poseidon {

namespace c = poseidon_constants;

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
