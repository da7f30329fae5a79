/*
 * Runs a Poseidon Fiat-Shamir transcript in a circuit. Observed targets are only buffered; a draw
 * absorbs the buffer in pieces of RATE targets that overwrite the start of the 12-element state,
 * with one PoseidonGate row per piece. Each draw then pops a challenge from the back of an output
 * buffer filled from state[0..7]. Observing clears unread outputs, and drawing from an empty
 * buffer with no pending input permutes once more.
 */
#include "trovek/gadgets/recursive_challenger.hpp"

#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gadgets::recursive_challenger {

namespace {
// Only the first 8 of the 12 state slots are overwritten or read out.
constexpr std::size_t RATE = 8;
}

RecursiveChallenger::RecursiveChallenger(CircuitBuilder& builder) { state_.fill(builder.zero()); }

void RecursiveChallenger::observe_element(Target t) {
    // Dropping unread outputs makes the next draw absorb the new input instead of returning stale
    // challenges.
    output_buffer_.clear();
    input_buffer_.push_back(t);
}

void RecursiveChallenger::observe_elements(std::span<const Target> ts) {
    for (const auto& t : ts) observe_element(t);
}

void RecursiveChallenger::observe_extension_element(const ExtensionTarget& t) {
    observe_element(t.limbs[0]);
    observe_element(t.limbs[1]);
}

void RecursiveChallenger::observe_extension_elements(std::span<const ExtensionTarget> ts) {
    for (const auto& t : ts) observe_extension_element(t);
}

void RecursiveChallenger::observe_hash(const HashOutTarget& h) { observe_elements(h.elements); }

void RecursiveChallenger::observe_cap(const hash::merkle_tree::MerkleCapTarget& cap) {
    for (const auto& h : cap.hashes) observe_hash(h);
}

void RecursiveChallenger::absorb_buffered_inputs(CircuitBuilder& builder) {
    for (std::size_t start = 0; start < input_buffer_.size(); start += RATE) {
        const std::size_t end = std::min(input_buffer_.size(), start + RATE);
        // Inputs overwrite slots rather than being added to them. With 10 inputs, the second piece
        // fills slots 0 and 1, while slots 2..7 keep their permuted values.
        for (std::size_t k = start; k < end; ++k) state_[k - start] = input_buffer_[k];
        // A zero constant as swap keeps the input order unchanged.
        const auto swap = iop::target::BoolTarget::new_unsafe(builder.constant(field::GoldilocksField::zero()));
        state_ = poseidon_circuit::permute_swapped(builder, state_, swap);
    }
    input_buffer_.clear();
    output_buffer_.assign(state_.begin(), state_.begin() + RATE);
}

Target RecursiveChallenger::get_challenge(CircuitBuilder& builder) {
    if (!input_buffer_.empty()) {
        absorb_buffered_inputs(builder);
    } else if (output_buffer_.empty()) {
        const auto swap = iop::target::BoolTarget::new_unsafe(builder.constant(field::GoldilocksField::zero()));
        state_ = poseidon_circuit::permute_swapped(builder, state_, swap);
        output_buffer_.assign(state_.begin(), state_.begin() + RATE);
    }
    // Popping from the back means the first challenge after an absorb is state[7], then state[6],
    // and so on.
    const Target t = output_buffer_.back();
    output_buffer_.pop_back();
    return t;
}

std::vector<Target> RecursiveChallenger::get_n_challenges(CircuitBuilder& builder, std::size_t n) {
    std::vector<Target> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(get_challenge(builder));
    return out;
}

ExtensionTarget RecursiveChallenger::get_extension_challenge(CircuitBuilder& builder) {
    // The order of the two draws fixes which challenge becomes limb 0.
    const Target a = get_challenge(builder);
    const Target b = get_challenge(builder);
    return ExtensionTarget{{a, b}};
}

std::vector<ExtensionTarget> RecursiveChallenger::get_n_extension_challenges(CircuitBuilder& builder, std::size_t n) {
    std::vector<ExtensionTarget> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(get_extension_challenge(builder));
    return out;
}

}  // namespace trovek::gadgets::recursive_challenger
