// Native Poseidon: the scalar fast form (the reference definition is in
// poseidon_reference.cpp).
//
// Fast form (what every native hash runs):
//  - full rounds: constants added with one overflow correction, S-box x^7,
//    and the MDS layer on the 32-bit halves of each element: every MDS
//    coefficient is below 64, so a row of 13 half-products stays below 2^42
//    and needs no 128-bit arithmetic (the circulant is computed in the split
//    cyclic/negacyclic form of poseidon_circulant.hpp, 54 products by small
//    constants per half instead of 144); the halves are recombined as
//    lo + 2^32 hi (< 2^75) and reduced once;
//  - partial rounds in the sparse form: one constant vector and one dense
//    11 x 11 matrix up front, then per round the S-box on element 0, one
//    constant, an 11-term dot product with W_HAT and 11 products with V;
//    dot products sum their 128-bit products unreduced and reduce once.
// All loops have constant bounds over constexpr tables, so the compiler
// unrolls them and the constants become immediate operands.
#include "trovek/hash/poseidon.hpp"

#include "trovek/hash/poseidon_scalar.hpp"

namespace trovek::hash::poseidon {

namespace c = poseidon_constants;
using namespace detail;

State poseidon_scalar(const State& input) { return permute_with<mds_layer>(input); }

void Poseidon::full_rounds(State& state, std::size_t& round_ctr) {
    if (round_ctr + HALF_N_FULL_ROUNDS > N_ROUNDS) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", c::ROUND_CONSTANTS.size(),
                         SPONGE_WIDTH * std::max(round_ctr, N_ROUNDS));
    }
    u64 s[12];
    for (std::size_t i = 0; i < 12; ++i) s[i] = state[i].value;
    full_rounds_raw<mds_layer>(s, round_ctr);
    for (std::size_t i = 0; i < 12; ++i) state[i] = GoldilocksField(s[i]);
}

}  // namespace trovek::hash::poseidon

namespace trovek::hash::poseidon {

namespace {
constexpr std::size_t kBatch = 32;  // states per kernel call
}

void PoseidonHash::hash_or_noop_many(std::span<const std::span<const GoldilocksField>> leaves, Hash* out) {
    std::array<State, kBatch> states;
    for (std::size_t base = 0; base < leaves.size(); base += kBatch) {
        const std::size_t n = std::min(kBatch, leaves.size() - base);
        const auto group = leaves.subspan(base, n);
        // Lockstep sponges need equal lengths; short leaves need no hashing.
        bool uniform = true;
        for (const auto& l : group) uniform = uniform && l.size() == group[0].size();
        if (!uniform || group[0].size() * 8 <= HASH_SIZE) {
            for (std::size_t i = 0; i < n; ++i) out[base + i] = hash_or_noop(group[i]);
            continue;
        }
        const std::size_t len = group[0].size();
        for (std::size_t i = 0; i < n; ++i) states[i] = State{};
        for (std::size_t start = 0; start < len; start += SPONGE_RATE) {
            const std::size_t piece = std::min(SPONGE_RATE, len - start);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t k = 0; k < piece; ++k) states[i][k] = group[i][start + k];
            }
            poseidon_batch(std::span<State>(states.data(), n));
        }
        for (std::size_t i = 0; i < n; ++i) out[base + i] = Hash{{states[i][0], states[i][1], states[i][2], states[i][3]}};
    }
}

void PoseidonHash::hash_pair_many(const Hash* in, Hash* out, std::size_t count) {
    std::array<State, kBatch> states;
    for (std::size_t base = 0; base < count; base += kBatch) {
        const std::size_t n = std::min(kBatch, count - base);
        for (std::size_t i = 0; i < n; ++i) {
            const Hash& l = in[2 * (base + i)];
            const Hash& r = in[2 * (base + i) + 1];
            states[i] = State{l.elements[0], l.elements[1], l.elements[2], l.elements[3],
                              r.elements[0], r.elements[1], r.elements[2], r.elements[3]};
        }
        poseidon_batch(std::span<State>(states.data(), n));
        for (std::size_t i = 0; i < n; ++i) out[base + i] = Hash{{states[i][0], states[i][1], states[i][2], states[i][3]}};
    }
}

}  // namespace trovek::hash::poseidon
