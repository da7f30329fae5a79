// The in-circuit Poseidon sponge: CircuitBuilder::hash_n_to_m_no_pad and
// hash_or_noop. Overwrite mode without padding, as the native sponge: each
// piece of up to 8 inputs replaces the first state elements and the state is
// permuted by one PoseidonGate row; an empty input permutes nothing.
#include "trovek/gadgets/poseidon_circuit.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::circuit_builder {

using gadgets::poseidon_circuit::TargetState;

std::vector<Target> CircuitBuilder::hash_n_to_m_no_pad(std::vector<Target> inputs, std::size_t num_outputs) {
    constexpr std::size_t RATE = 8;
    const Target zero_t = zero();
    TargetState state;
    state.fill(zero_t);
    for (std::size_t start = 0; start < inputs.size(); start += RATE) {
        const std::size_t end = std::min(inputs.size(), start + RATE);
        for (std::size_t k = start; k < end; ++k) state[k - start] = inputs[k];
        state = gadgets::poseidon_circuit::permute_swapped(*this, state, false_target());
    }
    std::vector<Target> outputs;
    outputs.reserve(num_outputs);
    for (;;) {
        for (std::size_t i = 0; i < RATE && outputs.size() < num_outputs; ++i) outputs.push_back(state[i]);
        if (outputs.size() == num_outputs) return outputs;
        state = gadgets::poseidon_circuit::permute_swapped(*this, state, false_target());
    }
}

hash::hash_types::HashOutTarget CircuitBuilder::hash_or_noop(std::vector<Target> inputs) {
    const Target zero_t = zero();
    if (inputs.size() <= 4) return hash::hash_types::HashOutTarget::from_partial(inputs, zero_t);
    return hash::hash_types::HashOutTarget::from_vec(hash_n_to_m_no_pad(std::move(inputs), 4));
}

}  // namespace trovek::plonk::circuit_builder
