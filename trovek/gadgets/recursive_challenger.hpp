// RecursiveChallenger: the Fiat-Shamir transcript inside a circuit, over
// Poseidon. For equal observed values it yields, in the witness, exactly the
// challenges of the native Challenger<PoseidonHash>.
//
// Observing only buffers targets (and drops unread outputs); the next draw
// absorbs all pending pieces of up to 8 targets, one PoseidonGate row per
// piece, so up to its last draw the circuit gets as many Poseidon rows as
// the native transcript runs permutations.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "trovek/gadgets/poseidon_circuit.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::gadgets::recursive_challenger {

using hash::hash_types::HashOutTarget;
using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;

class RecursiveChallenger {
public:
    // State: 12 copies of the builder's zero target.
    explicit RecursiveChallenger(CircuitBuilder& builder);

    void observe_element(Target t);
    void observe_elements(std::span<const Target> ts);
    void observe_extension_element(const ExtensionTarget& t);
    void observe_extension_elements(std::span<const ExtensionTarget> ts);
    void observe_hash(const HashOutTarget& h);
    void observe_cap(const hash::merkle_tree::MerkleCapTarget& cap);

    Target get_challenge(CircuitBuilder& builder);
    std::vector<Target> get_n_challenges(CircuitBuilder& builder, std::size_t n);
    // Two challenges: limb 0 first.
    ExtensionTarget get_extension_challenge(CircuitBuilder& builder);
    std::vector<ExtensionTarget> get_n_extension_challenges(CircuitBuilder& builder, std::size_t n);

    const poseidon_circuit::TargetState& state() const { return state_; }

private:
    void absorb_buffered_inputs(CircuitBuilder& builder);

    poseidon_circuit::TargetState state_;
    std::vector<Target> input_buffer_;
    std::vector<Target> output_buffer_;
};

}  // namespace trovek::gadgets::recursive_challenger
