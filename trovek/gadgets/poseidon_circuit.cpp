/*
 * Expresses the Poseidon permutation inside a circuit in two ways: as layer operations over 12
 * extension targets, and as a whole permutation placed in one PoseidonGate row over base targets.
 * Each layer is built from field constants lifted to extension constants and from multiply-adds
 * (c·x + acc) through arithmetic_extension, so every call adds rows and constants in a fixed
 * order. The constant and S-box layers update the state in place, while the two MDS forms return a
 * new state. The full MDS layer uses a dedicated gate row when the configuration routes enough
 * wires, and otherwise falls back to 156 multiply-adds.
 */
#include "trovek/gadgets/poseidon_circuit.hpp"

#include "trovek/gates/poseidon.hpp"
#include "trovek/gates/poseidon_mds.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gadgets::poseidon_circuit {

using field::GoldilocksField;
using field::QuadraticExtension;
namespace c = hash::poseidon_constants;
using hash::poseidon::N_ROUNDS;
using hash::poseidon::SPONGE_WIDTH;

namespace {
ExtensionTarget ext_constant(CircuitBuilder& builder, std::uint64_t v) {
    // Lifts a u64 into the base field and then into the quadratic extension.
    return builder.constant_extension(QuadraticExtension(GoldilocksField(v)));
}
// 1 * c * x + 1 * acc.
ExtensionTarget multiply_add(CircuitBuilder& builder, ExtensionTarget c, ExtensionTarget x, ExtensionTarget acc) {
    // Both coefficients are one, giving c·x + acc with a single arithmetic_extension call.
    return builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), c, x, acc);
}
}  // namespace

void constant_layer_circuit(CircuitBuilder& builder, ExtState& state, std::size_t round) {
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
        // Round r reads constants 12r through 12r + 11; for example, round 2 reads 24..35.
        const std::size_t index = SPONGE_WIDTH * round + i;
        if (index >= c::ROUND_CONSTANTS.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", c::ROUND_CONSTANTS.size(),
                             index);
        }
        const auto k = ext_constant(builder, c::ROUND_CONSTANTS[index]);
        const auto one = builder.one_extension();
        // Computes 1·state[i] + k, adding the round constant through a multiply-add because there
        // is no separate add call.
        state[i] = multiply_add(builder, one, state[i], k);
    }
}

void sbox_layer_circuit(CircuitBuilder& builder, ExtState& state) {
    // Exponent 7 takes the general square-and-multiply path of exp_u64_extension, which makes two
    // squarings and three multiplies per element.
    for (auto& x : state) x = builder.exp_u64_extension(x, 7);
}

ExtState mds_layer_circuit(CircuitBuilder& builder, const ExtState& state) {
    ExtState out;
    // 48 wires are 12 inputs and 12 outputs of two limbs each.
    if (builder.config().num_routed_wires >= MDS_GATE_NUM_WIRES) {
        using gates::poseidon_mds::PoseidonMdsGate;
        const std::size_t row = builder.add_gate(gates::poseidon_mds::poseidon_mds_gate(), {});
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            builder.connect(state[i].limbs[0], Target::wire(row, PoseidonMdsGate::wire_input(i)));
            // Limb 1 of each input goes on the wire right after limb 0.
            builder.connect(state[i].limbs[1], Target::wire(row, PoseidonMdsGate::wire_input(i) + 1));
        }
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            const std::size_t w = PoseidonMdsGate::wire_output(i);
            out[i] = ExtensionTarget::from_range(row, w, w + 2);
        }
        return out;
    }
    (void)builder.zero_extension();
    for (std::size_t r = 0; r < SPONGE_WIDTH; ++r) {
        ExtensionTarget acc = builder.zero_extension();
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            const auto k = ext_constant(builder, c::MDS_CIRCULANT[i]);
            // Output r sums MDS_CIRCULANT[i]·state[(i + r) mod 12], so the circulant is rotated.
            // For r = 1 and i = 11, this reads state[0].
            acc = multiply_add(builder, k, state[(i + r) % SPONGE_WIDTH], acc);
        }
        const auto d = ext_constant(builder, c::MDS_DIAGONAL[r]);
        // Adding the diagonal term makes 13 multiply-adds per output.
        out[r] = multiply_add(builder, d, state[r], acc);
    }
    return out;
}

ExtState mds_partial_layer_fast_circuit(CircuitBuilder& builder, const ExtState& state, std::size_t r) {
    // The W_HAT and V tables hold 11 entries per partial round, read at 11r + (j − 1), so r must
    // be below N_PARTIAL_ROUNDS.
    if (r >= hash::poseidon::N_PARTIAL_ROUNDS) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", hash::poseidon::N_PARTIAL_ROUNDS, r);
    }
    const auto k25 = ext_constant(builder, c::MDS_CIRCULANT[0] + c::MDS_DIAGONAL[0]);
    const auto zero = builder.zero_extension();
    // out[0] starts as (MDS_CIRCULANT[0] + MDS_DIAGONAL[0])·state[0] and then takes W_HAT-weighted
    // terms for every other element.
    ExtensionTarget d = builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), k25, state[0], zero);
    for (std::size_t j = 1; j < SPONGE_WIDTH; ++j) {
        const auto w = ext_constant(builder, c::PARTIAL_ROUND_W_HAT[r * (SPONGE_WIDTH - 1) + j - 1]);
        d = multiply_add(builder, w, state[j], d);
    }
    ExtState out;
    out.fill(builder.zero_extension());
    out[0] = d;
    for (std::size_t j = 1; j < SPONGE_WIDTH; ++j) {
        const auto v = ext_constant(builder, c::PARTIAL_ROUND_V[r * (SPONGE_WIDTH - 1) + j - 1]);
        // Each other output is V[j]·state[0] + state[j].
        out[j] = multiply_add(builder, v, state[0], state[j]);
    }
    return out;
}

TargetState permute_swapped(CircuitBuilder& builder, const TargetState& inputs, BoolTarget swap) {
    using gates::poseidon::PoseidonGate;
    // The outputs are wires of this new row, so later rows that read them depend on it.
    const std::size_t row = builder.add_gate(gates::poseidon::poseidon_gate(), {});
    builder.connect(swap.target, Target::wire(row, PoseidonGate::WIRE_SWAP));
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) builder.connect(inputs[i], Target::wire(row, PoseidonGate::wire_input(i)));
    TargetState out;
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) out[i] = Target::wire(row, PoseidonGate::wire_output(i));
    return out;
}

}  // namespace trovek::gadgets::poseidon_circuit
