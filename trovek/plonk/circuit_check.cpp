/*
 * Runs a finished circuit without proving it, and returns the first disagreement as an error or
 * else the full witness with counts of checks made. It gathers every witness generator and seeds
 * each constant target. It partitions the copy constraints, generates the witness, then compares
 * both ends of each copy constraint. Last, it evaluates each row's gate constraints over both the
 * extension and the base field. The builder is consumed: its generators are moved out.
 */
#include "trovek/plonk/circuit_check.hpp"

#include <algorithm>

#include "trovek/hash/poseidon.hpp"
#include "trovek/iop/builtin_generators.hpp"
#include "trovek/plonk/permutation_argument.hpp"
#include "trovek/plonk/vars.hpp"

namespace trovek::plonk::circuit_check {

using field::QuadraticExtension;
using iop::generator::WitnessGeneratorRef;
using iop::target::Target;

namespace {

// Operations claimed in each partly filled row (rows not listed are full).
std::unordered_map<std::size_t, std::size_t> claimed_ops(const CircuitBuilder& b) {
    std::unordered_map<std::size_t, std::size_t> out;
    for (const auto& [gate, slot] : b.slots_by_gate) {
        // A partly filled row is stored with its next free operation index, which equals the
        // number claimed: (r, 2) means operations 0 and 1 are taken.
        for (const auto& [params, row_op] : slot.current_slot) out[row_op.first] = row_op.second;
    }
    return out;
}

}  // namespace

platform::Result<CheckedCircuit> check_circuit(CircuitBuilder&& builder, iop::witness::PartialWitness inputs) {
    const auto& cfg = builder.config();
    const std::size_t rows = builder.instances.size();

    // 1. Generators: the builder's, each row's claimed operations, and the
    //    row-constant wires.
    std::vector<WitnessGeneratorRef> generators = std::move(builder.generators);
    const auto partial = claimed_ops(builder);
    for (std::size_t r = 0; r < rows; ++r) {
        const auto& inst = builder.instances[r];
        auto gens = inst.gate->generators(r, inst.constants);
        // A partly filled row keeps only as many of its gate generators as it has claimed
        // operations; full rows keep all of them.
        if (const auto it = partial.find(r); it != partial.end()) gens.resize(std::min(gens.size(), it->second));
        for (auto& g : gens) generators.push_back(std::move(g));
    }
    // `slot` is a copy, so filling its constant leaves the builder untouched; at() throws for an
    // index outside the row's constants.
    for (auto slot : builder.constant_slots) {
        slot.constant = builder.instances[slot.row].constants.at(slot.constant_index);
        generators.push_back(iop::generator::adapt(slot));
    }
    for (const auto& [value, target] : builder.constant_to_target) {
        // Each interned constant becomes an input; a conflicting value already in `inputs` ends
        // the check through TRY.
        TRY(inputs.set_target(target, GoldilocksField(value)));
    }

    // 2. The partition of the copy constraints.
    permutation_argument::Forest forest(cfg.num_wires, cfg.num_routed_wires, rows, builder.virtual_target_count);
    for (const auto& cc : builder.copy_constraints) forest.merge(cc.pair.first, cc.pair.second);
    // Runs once after all merges, before the parents are read by the watch index and generation.
    forest.compress_paths();

    // 3. Witness generation.
    const auto watch = iop::generator::build_watch_index(generators, forest.parents, cfg.num_wires, rows);
    const iop::generator::GenerationData data{generators, &watch, forest.parents, cfg.num_wires, rows};
    auto generated = TRY(iop::generator::generate_partial_witness(std::move(inputs), data, false));
    const auto& w = generated.witness;
    // Anything the generators left unset reads as zero. Two unset ends of a copy constraint
    // therefore compare equal.
    auto value_of = [&](const Target& t) { return w.try_get_target(t).value_or(GoldilocksField::zero()); };

    CheckedCircuit out;
    out.rows = rows;
    out.virtual_values.resize(builder.virtual_target_count);
    for (std::size_t i = 0; i < builder.virtual_target_count; ++i) out.virtual_values[i] = value_of(Target::virtual_target(i));

    // 4. Every copy constraint.
    for (std::size_t i = 0; i < builder.copy_constraints.size(); ++i) {
        const auto& cc = builder.copy_constraints[i];
        const auto a = value_of(cc.pair.first);
        const auto b = value_of(cc.pair.second);
        if (a != b) return platform::failf("copy constraint {} ({}): {} != {}", i, cc.name, a, b);
        ++out.copy_constraints_checked;
    }

    // 5. Every gate constraint of every row, over both fields.
    std::vector<GoldilocksField> pis;
    for (const Target& t : builder.public_input_targets) pis.push_back(value_of(t));
    // The public inputs are hashed with Poseidon in registration order, and every row's evaluation
    // sees this one hash.
    const hash::hash_types::HashOut pi_hash = hash::poseidon::PoseidonHash::hash_no_pad(pis);
    for (std::size_t r = 0; r < rows; ++r) {
        const auto& inst = builder.instances[r];
        std::vector<GoldilocksField> wires(cfg.num_wires);
        for (std::size_t c = 0; c < cfg.num_wires; ++c) wires[c] = value_of(Target::wire(r, c));
        std::vector<QuadraticExtension> wires_ext(wires.begin(), wires.end());
        std::vector<QuadraticExtension> consts_ext(inst.constants.begin(), inst.constants.end());
        const vars::EvaluationVars ext{consts_ext, wires_ext, &pi_hash};
        const auto ext_values = inst.gate->eval_unfiltered(ext);
        const vars::EvaluationVarsBaseBatch batch{1, inst.constants, wires, &pi_hash};
        const auto base_values = inst.gate->eval_unfiltered_base_batch(batch);
        // Each constraint must be zero in the extension evaluation and in the base one. A base
        // result with fewer entries counts as a failure.
        for (std::size_t k = 0; k < ext_values.size(); ++k) {
            if (!ext_values[k].is_zero()) {
                return platform::failf("row {} ({}): constraint {} is {}", r, inst.gate.id(), k, ext_values[k]);
            }
            if (k >= base_values.size() || !base_values[k].is_zero()) {
                return platform::failf("row {} ({}): base constraint {} is not zero", r, inst.gate.id(), k);
            }
        }
        out.constraints_checked += ext_values.size();
    }
    // The witness is returned only after every row has passed.
    out.witness = std::move(generated.witness).full_witness();
    return out;
}

}  // namespace trovek::plonk::circuit_check
