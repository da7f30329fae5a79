/*
 * Implements PoseidonGate evaluation over extension values, base values and circuit targets, plus
 * the generator for its derived wires. The extension and base forms both delegate to
 * poseidon_schedule::eval_constraints with a wire reader and a sink, so they emit constraints in
 * one order. The circuit form rebuilds that order by hand and must stay in step with the schedule:
 * the swap checks, then the first full-round, partial-round and second full-round S-box checks,
 * then the outputs. The generator reads the inputs and the swap flag, writes the deltas, applies
 * the swap and walks the schedule to emit every derived wire.
 */
#include "trovek/gates/poseidon.hpp"

#include "trovek/gadgets/poseidon_circuit.hpp"
#include "trovek/gates/poseidon_schedule.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::poseidon {

namespace sched = poseidon_schedule;
namespace pc = gadgets::poseidon_circuit;
using hash::poseidon::SPONGE_WIDTH;
using hash::poseidon::State;
namespace c = hash::poseidon_constants;

std::string PoseidonGate::id() const {
    return "PoseidonGate(PhantomData<trovek_field::goldilocks_field::GoldilocksField>)<WIDTH=12>";
}

// The gate has no parameters, so nothing is written.
platform::Status PoseidonGate::serialize(std::vector<std::uint8_t>&, const CommonCircuitData&) const { return {}; }

std::vector<QuadraticExtension> PoseidonGate::eval_unfiltered(const EvaluationVars& vars) const {
    std::vector<QuadraticExtension> out;
    out.reserve(sched::NUM_CONSTRAINTS);
    sched::eval_constraints<QuadraticExtension>([&](std::size_t j) { return vars.wire(j); },
                                                [&](QuadraticExtension v) { out.push_back(v); });
    return out;
}

void PoseidonGate::eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const {
    sched::eval_constraints<GoldilocksField>([&](std::size_t j) { return vars.wire(j); },
                                             [&](GoldilocksField v) { out.one(v); });
}

std::vector<ExtensionTarget> PoseidonGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                   const EvaluationTargets& vars) const {
    const GoldilocksField neg_one = GoldilocksField::neg_one();
    const GoldilocksField one = GoldilocksField::one();
    // arithmetic_extension(c0, c1, x, y, z) computes c0*x*y + c1*z, as its other uses here show.
    // With x = one, sub gives a - b and add gives a + b.
    auto sub = [&](ExtensionTarget a, ExtensionTarget b) {
        const auto o = builder.one_extension();
        return builder.arithmetic_extension(one, neg_one, o, a, b);
    };
    auto add = [&](ExtensionTarget a, ExtensionTarget b) {
        const auto o = builder.one_extension();
        return builder.arithmetic_extension(one, one, o, a, b);
    };
    auto constant = [&](std::uint64_t v) { return builder.constant_extension(QuadraticExtension(GoldilocksField(v))); };

    std::vector<ExtensionTarget> out;
    out.reserve(sched::NUM_CONSTRAINTS);
    // Chooses between two constructions of the partial rounds according to the configured routed
    // wires. Both must add the same number of constraints in the same order.
    const bool use_mds_gate = builder.config().num_routed_wires >= pc::MDS_GATE_NUM_WIRES;

    const ExtensionTarget swap = vars.wire(sched::WIRE_SWAP);
    // Computes swap*swap - swap, which is zero only when swap is 0 or 1.
    out.push_back(builder.arithmetic_extension(one, neg_one, swap, swap, swap));
    for (std::size_t i = 0; i < 4; ++i) {
        const auto diff = sub(vars.wire(i + 4), vars.wire(i));
        // Computes swap * (input[i+4] - input[i]) - delta_i. Delta must equal the chunk difference
        // when swapping and zero otherwise.
        out.push_back(builder.arithmetic_extension(one, neg_one, swap, diff, vars.wire(sched::START_DELTA + i)));
    }

    pc::ExtState state;
    state.fill(builder.zero_extension());
    // Adding delta to chunk i and subtracting it from chunk i+4 swaps them when swap is 1. For
    // example, a = 5 and b = 9 give delta 4, which yields 9 and 5. With swap 0, delta is 0 and
    // nothing moves.
    for (std::size_t i = 0; i < 4; ++i) {
        const auto delta = vars.wire(sched::START_DELTA + i);
        state[i] = add(vars.wire(i), delta);
        state[i + 4] = sub(vars.wire(i + 4), delta);
    }
    for (std::size_t i = 8; i < SPONGE_WIDTH; ++i) state[i] = vars.wire(i);

    std::size_t round = 0;
    // Round 0's S-box input follows from the inputs without a wire. Rounds 1 to 3 each check the
    // state against twelve stored wires, which gives 36 constraints.
    for (std::size_t r = 0; r < 4; ++r, ++round) {
        pc::constant_layer_circuit(builder, state, round);
        if (r != 0) {
            for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
                const auto w = vars.wire(sched::wire_full_sbox_0(r, i));
                out.push_back(sub(state[i], w));
                // Continuing from the stored wire, not from the computed value, keeps each
                // constraint to a single S-box's degree.
                state[i] = w;
            }
        }
        pc::sbox_layer_circuit(builder, state);
        state = pc::mds_layer_circuit(builder, state);
    }

    if (use_mds_gate) {
        for (std::size_t r = 0; r < sched::N_PARTIAL_ROUNDS; ++r, ++round) {
            pc::constant_layer_circuit(builder, state, round);
            const auto w = vars.wire(sched::wire_partial_sbox(r));
            out.push_back(sub(state[0], w));
            // The S-box, x^7, applies only to element 0, and it takes the stored wire as its
            // input.
            state[0] = builder.exp_u64_extension(w, 7);
            state = pc::mds_layer_circuit(builder, state);
        }
    } else {
        // Fast partial form: the first round constants go to all twelve elements. Then the initial
        // matrix mixes elements 1 to 11 while element 0 passes through unchanged.
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            const auto k = constant(c::PARTIAL_FIRST_ROUND_CONSTANTS[i]);
            state[i] = add(state[i], k);
        }
        pc::ExtState result;
        result.fill(builder.zero_extension());
        result[0] = state[0];
        for (std::size_t r = 1; r < SPONGE_WIDTH; ++r) {
            for (std::size_t col = 1; col < SPONGE_WIDTH; ++col) {
                // The matrix is 11 by 11, row-major and indexed from element 1. For example, r = 2
                // and col = 3 read entry (1)*11 + 2 = 13.
                const auto t = constant(c::PARTIAL_INITIAL_MATRIX[(r - 1) * 11 + (col - 1)]);
                result[col] = builder.arithmetic_extension(one, one, t, state[r], result[col]);
            }
        }
        state = result;
        for (std::size_t r = 0; r < sched::N_PARTIAL_ROUNDS; ++r) {
            const auto w = vars.wire(sched::wire_partial_sbox(r));
            out.push_back(sub(state[0], w));
            state[0] = builder.exp_u64_extension(w, 7);
            // Every round except the last adds PARTIAL_ROUND_CONSTANTS[r] to element 0. With N
            // rounds, entries 0 to N-2 are used.
            if (r + 1 < sched::N_PARTIAL_ROUNDS) {
                const auto k = constant(c::PARTIAL_ROUND_CONSTANTS[r]);
                state[0] = add(state[0], k);
            }
            state = pc::mds_partial_layer_fast_circuit(builder, state, r);
        }
        // This branch never calls constant_layer_circuit, so round is advanced in one step. The
        // second full rounds then start at the correct round index.
        round += sched::N_PARTIAL_ROUNDS;
    }

    // Unlike the first full rounds, every one of these four rounds checks its S-box wires, which
    // gives 48 constraints.
    for (std::size_t r = 0; r < 4; ++r, ++round) {
        pc::constant_layer_circuit(builder, state, round);
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            const auto w = vars.wire(sched::wire_full_sbox_1(r, i));
            out.push_back(sub(state[i], w));
            state[i] = w;
        }
        pc::sbox_layer_circuit(builder, state);
        state = pc::mds_layer_circuit(builder, state);
    }
    // Twelve output checks complete the count: 1 + 4 + 36 + 22 partial + 48 + 12 = 123.
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) out.push_back(sub(state[i], vars.wire(sched::WIRE_OUTPUT + i)));
    return out;
}

std::vector<WitnessGeneratorRef> PoseidonGate::generators(std::size_t row, std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    out.push_back(iop::generator::adapt(PoseidonGenerator{row}));
    return out;
}

std::vector<Target> PoseidonGenerator::dependencies() const {
    // Inputs 0 to 11 and the swap wire. The delta wires are written by this generator, so they are
    // not dependencies.
    auto deps = Target::wires_from_range(row, 0, SPONGE_WIDTH);
    deps.push_back(Target::wire(row, sched::WIRE_SWAP));
    return deps;
}

platform::Status PoseidonGenerator::run_once(const PartitionWitness& witness, GeneratedValues& out) const {
    State state;
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) state[i] = witness.get_target(Target::wire(row, i));
    const GoldilocksField swap = witness.get_target(Target::wire(row, sched::WIRE_SWAP));
    for (std::size_t i = 0; i < 4; ++i) {
        // Computes delta = swap * (b - a), the same value the circuit constraint requires.
        out.set_target(Target::wire(row, sched::START_DELTA + i), swap * (state[i + 4] - state[i]));
    }
    if (swap == GoldilocksField::one()) {
        for (std::size_t i = 0; i < 4; ++i) std::swap(state[i], state[i + 4]);
    }
    // walk runs the permutation and reports each derived wire index with its value. Each pair
    // becomes a generated target of this row.
    sched::walk<GoldilocksField>(state, [&](std::size_t w, GoldilocksField& s) { out.set_target(Target::wire(row, w), s); });
    return {};
}

platform::Status PoseidonGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    iop::generator::detail::write_u64(out, row);
    return {};
}

std::string PoseidonGenerator::debug() const {
    return fmt::format("PoseidonGenerator {{ row: {}, _phantom: PhantomData<trovek_field::goldilocks_field::GoldilocksField> }}",
                       row);
}

const GateRef& poseidon_gate() {
    // A function-local static is built on the first call and then returned by reference to every
    // caller.
    static const GateRef gate = GateRef::make<PoseidonGate>();
    return gate;
}

}  // namespace trovek::gates::poseidon
