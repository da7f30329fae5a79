// The Poseidon permutation of a 12-element Goldilocks state (4 full rounds,
// 22 partial rounds, 4 full rounds, S-box x^7, MDS = circulant + diagonal),
// the algebraic hash primitive of the proof system.
//
// Three forms that agree value for value:
//  - Poseidon::poseidon, the native permutation in the fast form (partial
//    rounds rewritten with precomputed sparse matrices); every native hash
//    goes through it. It dispatches at run time to the kernels this CPU
//    runs (see poseidon_kernels.hpp); all kernels return the same canonical
//    words. poseidon_batch permutes many independent states at once.
//  - the layer operations *_field over F = GoldilocksField or
//    QuadraticExtension (base-field constants enter F with second limb 0),
//    used by the Poseidon gates to evaluate constraints and fill witnesses;
//  - poseidon_reference, the round-by-round textbook definition, kept for
//    tests.
// The circuit layer operations and PoseidonHash::permute_swapped need the
// circuit builder and live with it.
//
// Representation: inputs may be any 64-bit representative (values in
// [p, 2^64) included); outputs may be non-canonical too. Whoever compares or
// serialises an element canonicalises it.
//
// Everything here is a pure function of its arguments and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/hash/hashing.hpp"
#include "trovek/hash/poseidon_constants.hpp"

namespace trovek::hash::poseidon {

using field::GoldilocksField;

inline constexpr std::size_t SPONGE_WIDTH = 12;
inline constexpr std::size_t SPONGE_RATE = 8;
inline constexpr std::size_t HALF_N_FULL_ROUNDS = 4;
inline constexpr std::size_t N_FULL_ROUNDS_TOTAL = 2 * HALF_N_FULL_ROUNDS;
inline constexpr std::size_t N_PARTIAL_ROUNDS = 22;
inline constexpr std::size_t N_ROUNDS = N_FULL_ROUNDS_TOTAL + N_PARTIAL_ROUNDS;

template <class F>
using StateOf = std::array<F, SPONGE_WIDTH>;
using State = StateOf<GoldilocksField>;

namespace detail {
// A base-field value as an element of F (second limb 0 in the extension).
template <class F>
constexpr F from_base(GoldilocksField x) {
    if constexpr (std::is_same_v<F, GoldilocksField>) {
        return x;
    } else {
        return F(x);
    }
}
template <class F>
constexpr F from_u64(std::uint64_t x) {
    return from_base<F>(GoldilocksField(x));
}
}  // namespace detail

struct Poseidon {
    // The permutation (fast form).
    static State poseidon(const State& input);

    // Four full rounds starting at round `round_ctr`, which advances by 4.
    // Panics when the round constants run out.
    static void full_rounds(State& state, std::size_t& round_ctr);

    // Element i += ROUND_CONSTANTS[12 r + i]. Panics for r >= 30.
    template <class F>
    static void constant_layer_field(StateOf<F>& state, std::size_t round) {
        namespace c = poseidon_constants;
        if (round >= N_ROUNDS) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", c::ROUND_CONSTANTS.size(),
                             SPONGE_WIDTH * round);
        }
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            state[i] = state[i] + detail::from_u64<F>(c::ROUND_CONSTANTS[SPONGE_WIDTH * round + i]);
        }
    }

    // x -> x^7 on every element.
    template <class F>
    static void sbox_layer_field(StateOf<F>& state) {
        for (auto& x : state) x = sbox_monomial(x);
    }

    template <class F>
    static F sbox_monomial(F x) {
        const F x2 = x * x;
        const F x3 = x2 * x;
        const F x4 = x2 * x2;
        return x3 * x4;
    }

    // new[r] = sum_i MDS_CIRCULANT[i] s[(i + r) mod 12] + MDS_DIAGONAL[r] s[r].
    template <class F>
    static StateOf<F> mds_layer_field(const StateOf<F>& state) {
        namespace c = poseidon_constants;
        StateOf<F> out;
        for (std::size_t r = 0; r < SPONGE_WIDTH; ++r) {
            F acc = F();
            for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
                acc = acc + state[(i + r) % SPONGE_WIDTH] * GoldilocksField(c::MDS_CIRCULANT[i]);
            }
            acc = acc + state[r] * GoldilocksField(c::MDS_DIAGONAL[r]);
            out[r] = acc;
        }
        return out;
    }

    // The sparse linear layer of fast partial round r (0 <= r < 22):
    // new[0] = 25 s[0] + sum_j W_HAT[r][j - 1] s[j]; new[j] = s[j] + V[r][j - 1] s[0].
    template <class F>
    static StateOf<F> mds_partial_layer_fast_field(const StateOf<F>& state, std::size_t r) {
        namespace c = poseidon_constants;
        if (r >= N_PARTIAL_ROUNDS) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", N_PARTIAL_ROUNDS, r);
        }
        F d = state[0] * GoldilocksField(c::MDS_CIRCULANT[0] + c::MDS_DIAGONAL[0]);
        for (std::size_t j = 1; j < SPONGE_WIDTH; ++j) {
            d = d + state[j] * GoldilocksField(c::PARTIAL_ROUND_W_HAT[r * (SPONGE_WIDTH - 1) + j - 1]);
        }
        StateOf<F> out;
        out[0] = d;
        for (std::size_t j = 1; j < SPONGE_WIDTH; ++j) {
            out[j] = state[j] + state[0] * GoldilocksField(c::PARTIAL_ROUND_V[r * (SPONGE_WIDTH - 1) + j - 1]);
        }
        return out;
    }

    // Element i += PARTIAL_FIRST_ROUND_CONSTANTS[i].
    template <class F>
    static void init_partial_constants(StateOf<F>& state) {
        namespace c = poseidon_constants;
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            state[i] = state[i] + detail::from_u64<F>(c::PARTIAL_FIRST_ROUND_CONSTANTS[i]);
        }
    }

    // new[0] = s[0]; new[c] = sum_{r=1..11} s[r] M[r - 1][c - 1].
    template <class F>
    static StateOf<F> init_partial_matrix(const StateOf<F>& state) {
        namespace c = poseidon_constants;
        StateOf<F> out;
        out[0] = state[0];
        for (std::size_t col = 1; col < SPONGE_WIDTH; ++col) {
            F acc = F();
            for (std::size_t row = 1; row < SPONGE_WIDTH; ++row) {
                acc = acc + state[row] * GoldilocksField(c::PARTIAL_INITIAL_MATRIX[(row - 1) * 11 + (col - 1)]);
            }
            out[col] = acc;
        }
        return out;
    }

    // The whole permutation composed of the field-form layers above (the
    // order the Poseidon gate evaluates them in).
    template <class F>
    static StateOf<F> poseidon_field(StateOf<F> state) {
        std::size_t round = 0;
        for (std::size_t k = 0; k < HALF_N_FULL_ROUNDS; ++k, ++round) {
            constant_layer_field(state, round);
            sbox_layer_field(state);
            state = mds_layer_field(state);
        }
        init_partial_constants(state);
        state = init_partial_matrix(state);
        for (std::size_t i = 0; i < N_PARTIAL_ROUNDS; ++i) {
            state[0] = sbox_monomial(state[0]) + detail::from_u64<F>(poseidon_constants::PARTIAL_ROUND_CONSTANTS[i]);
            state = mds_partial_layer_fast_field(state, i);
        }
        round += N_PARTIAL_ROUNDS;
        for (std::size_t k = 0; k < HALF_N_FULL_ROUNDS; ++k, ++round) {
            constant_layer_field(state, round);
            sbox_layer_field(state);
            state = mds_layer_field(state);
        }
        return state;
    }
};

// The round-by-round definition (30 rounds of constants, S-box, MDS). Slow;
// the ground truth of the tests.
State poseidon_reference(const State& input);

// The portable scalar fast form (what Poseidon::poseidon runs when no SIMD
// kernel is available). Exposed so tests and benchmarks can pin it.
State poseidon_scalar(const State& input);

// Permutes every state of `states` in place. Equal, state by state, to
// Poseidon::poseidon; hashes several independent states at once in SIMD
// lanes when the CPU allows (chosen at run time).
void poseidon_batch(std::span<State> states);

// Which batch kernel poseidon_batch uses on this CPU: "avx512 lanes" (eight
// states per register), "avx2 lanes" (four), "avx2 mds" (one by one, AVX2
// MDS layer) or "scalar".
const char* poseidon_batch_kernel();

// The permutation state over T: GoldilocksField natively (permute() applies
// Poseidon), Target inside a circuit (the circuit builder permutes it with
// PoseidonHash::permute_swapped).
template <class T>
struct PoseidonPermutation : hashing::SpongeState<T> {
    using Base = hashing::SpongeState<T>;
    using Base::Base;

    // Element i = the i-th value of `source` (at least 12 values).
    template <class Range>
    static PoseidonPermutation new_from(const Range& source) {
        return PoseidonPermutation(Base::take12(source));
    }

    void permute()
        requires std::is_same_v<T, GoldilocksField>
    {
        this->state = Poseidon::poseidon(this->state);
    }
};

// The Poseidon hasher: HashOut digests (32 bytes), algebraic (its circuit
// form, permute_swapped, comes with the circuit builder).
struct PoseidonHash {
    using Hash = hash_types::HashOut;
    using Permutation = PoseidonPermutation<GoldilocksField>;
    static constexpr std::size_t HASH_SIZE = 32;

    static Hash hash_no_pad(std::span<const GoldilocksField> inputs) {
        return hashing::hash_n_to_hash_no_pad<Permutation>(inputs);
    }
    static Hash hash_pad(std::span<const GoldilocksField> inputs) {
        const auto padded = hashing::pad10star1(inputs);
        return hash_no_pad(padded);
    }
    // Up to 4 elements are their own digest (canonical, zero-padded);
    // longer inputs are hashed.
    static Hash hash_or_noop(std::span<const GoldilocksField> inputs) {
        if (inputs.size() * 8 > HASH_SIZE) return hash_no_pad(inputs);
        Hash h;
        for (std::size_t i = 0; i < inputs.size(); ++i) h.elements[i] = GoldilocksField(inputs[i].canonical());
        return h;
    }
    // Batched forms for Merkle trees: out[i] = hash_or_noop(leaves[i]) and
    // out[k] = hash_pair(in[2k], in[2k + 1]), many states per kernel call.
    static void hash_or_noop_many(std::span<const std::span<const GoldilocksField>> leaves, Hash* out);
    static void hash_pair_many(const Hash* in, Hash* out, std::size_t count);

    // Left child in elements 0..3, right child in 4..7, one permutation.
    static Hash hash_pair(const Hash& left, const Hash& right) {
        State s{};
        for (std::size_t i = 0; i < 4; ++i) {
            s[i] = left.elements[i];
            s[4 + i] = right.elements[i];
        }
        s = Poseidon::poseidon(s);
        return Hash{{s[0], s[1], s[2], s[3]}};
    }
};

}  // namespace trovek::hash::poseidon
