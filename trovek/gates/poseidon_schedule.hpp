// The Poseidon gate's walk through one permutation, written once over the
// value type F (GoldilocksField for base rows and the generator,
// QuadraticExtension at an extension point).
//
// The walk visits every wire that "meets" the state: an evaluation form
// appends the constraint state - wire and continues from the wire's value;
// the generator writes the state into the wire. Both are supplied as the
// `meet` callback, so the three users cannot drift apart.
//
// Row layout (135 wires): inputs 0..11, outputs 12..23, swap flag 24,
// deltas 25..28, S-box inputs of first full rounds 1..3 at 29..64, of the
// 22 partial rounds at 65..86, of the four second full rounds at 87..134.
#pragma once

#include <cstddef>

#include "trovek/hash/poseidon.hpp"

namespace trovek::gates::poseidon_schedule {

using hash::poseidon::N_PARTIAL_ROUNDS;
using hash::poseidon::Poseidon;
using hash::poseidon::SPONGE_WIDTH;
using hash::poseidon::StateOf;

inline constexpr std::size_t WIRE_INPUT = 0;
inline constexpr std::size_t WIRE_OUTPUT = 12;
inline constexpr std::size_t WIRE_SWAP = 24;
inline constexpr std::size_t START_DELTA = 25;
inline constexpr std::size_t START_FULL_0 = 29;
inline constexpr std::size_t START_PARTIAL = 65;
inline constexpr std::size_t START_FULL_1 = 87;
inline constexpr std::size_t NUM_WIRES = 135;
inline constexpr std::size_t NUM_CONSTRAINTS = 123;

constexpr std::size_t wire_full_sbox_0(std::size_t round, std::size_t i) {
    return START_FULL_0 + SPONGE_WIDTH * (round - 1) + i;
}
constexpr std::size_t wire_partial_sbox(std::size_t round) { return START_PARTIAL + round; }
constexpr std::size_t wire_full_sbox_1(std::size_t round, std::size_t i) {
    return START_FULL_1 + SPONGE_WIDTH * round + i;
}

// Runs the permutation from `state` (already swapped); meet(wire, state_elem)
// is called in the protocol's order and must leave in state_elem the value
// the walk continues from. Returns after the output wires have been met.
template <class F, class Meet>
void walk(StateOf<F>& state, Meet&& meet) {
    using hash::poseidon::detail::from_u64;
    namespace c = hash::poseidon_constants;
    std::size_t round = 0;
    for (std::size_t r = 0; r < 4; ++r, ++round) {
        Poseidon::constant_layer_field(state, round);
        if (r != 0) {
            for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) meet(wire_full_sbox_0(r, i), state[i]);
        }
        Poseidon::sbox_layer_field(state);
        state = Poseidon::mds_layer_field(state);
    }
    Poseidon::init_partial_constants(state);
    state = Poseidon::init_partial_matrix(state);
    for (std::size_t r = 0; r < N_PARTIAL_ROUNDS; ++r) {
        meet(wire_partial_sbox(r), state[0]);
        state[0] = Poseidon::sbox_monomial(state[0]);
        if (r + 1 < N_PARTIAL_ROUNDS) state[0] = state[0] + from_u64<F>(c::PARTIAL_ROUND_CONSTANTS[r]);
        state = Poseidon::mds_partial_layer_fast_field(state, r);
    }
    round += N_PARTIAL_ROUNDS;
    for (std::size_t r = 0; r < 4; ++r, ++round) {
        Poseidon::constant_layer_field(state, round);
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) meet(wire_full_sbox_1(r, i), state[i]);
        Poseidon::sbox_layer_field(state);
        state = Poseidon::mds_layer_field(state);
    }
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) meet(WIRE_OUTPUT + i, state[i]);
}

// The 123 constraints of a row, in protocol order. wire(j) reads wire j as
// an F; emit(F) receives each constraint value.
template <class F, class Wire, class Emit>
void eval_constraints(Wire&& wire, Emit&& emit) {
    const F swap = wire(WIRE_SWAP);
    emit(swap * (swap - F::one()));
    for (std::size_t i = 0; i < 4; ++i) {
        emit(swap * (wire(WIRE_INPUT + i + 4) - wire(WIRE_INPUT + i)) - wire(START_DELTA + i));
    }
    StateOf<F> state;
    for (std::size_t i = 0; i < 4; ++i) {
        const F delta = wire(START_DELTA + i);
        state[i] = wire(WIRE_INPUT + i) + delta;
        state[i + 4] = wire(WIRE_INPUT + i + 4) - delta;
    }
    for (std::size_t i = 8; i < SPONGE_WIDTH; ++i) state[i] = wire(WIRE_INPUT + i);
    walk<F>(state, [&](std::size_t w, F& s) {
        const F v = wire(w);
        emit(s - v);
        s = v;
    });
}

}  // namespace trovek::gates::poseidon_schedule
