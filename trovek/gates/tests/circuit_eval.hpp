// Test helper: evaluates what a CircuitBuilder has built so far, without the
// build pipeline: the copy constraints become partitions, the constants are
// given as inputs, and witness generation runs the registered generators and
// those of every row (only the used operations of partly filled rows).
#pragma once

#include <numeric>
#include <optional>
#include <vector>

#include "trovek/iop/generator.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::testing {

using field::GoldilocksField;
using field::QuadraticExtension;
using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;

struct CircuitRun {
    std::vector<std::size_t> reps;
    std::vector<iop::generator::WitnessGeneratorRef> generators;
    std::optional<iop::witness::PartitionWitness> witness;

    GoldilocksField value(const Target& t) const { return witness->get_target(t); }
    QuadraticExtension value(const ExtensionTarget& t) const { return witness->get_extension_target(t); }
};

// Consumes the builder's generators. The result must stay where it is (the
// witness borrows its representative map).
inline platform::Status run_circuit(CircuitBuilder& b, iop::witness::PartialWitness inputs, CircuitRun& run) {
    const std::size_t num_wires = b.config().num_wires;
    const std::size_t degree = std::max<std::size_t>(b.num_gates(), 1);
    std::vector<std::size_t> parent(num_wires * degree + b.virtual_target_count);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const auto& cc : b.copy_constraints) {
        const auto x = find(cc.pair.first.witness_index(num_wires, degree));
        const auto y = find(cc.pair.second.witness_index(num_wires, degree));
        if (x != y) parent[y] = x;
    }
    run.reps.resize(parent.size());
    for (std::size_t i = 0; i < parent.size(); ++i) run.reps[i] = find(i);

    std::unordered_map<std::size_t, std::size_t> used;
    for (const auto& [gate, slot] : b.slots_by_gate) {
        for (const auto& [params, entry] : slot.current_slot) used[entry.first] = entry.second;
    }
    run.generators = std::move(b.generators);
    b.generators.clear();
    for (std::size_t r = 0; r < b.num_gates(); ++r) {
        auto gens = b.instances[r].gate->generators(r, b.instances[r].constants);
        if (auto it = used.find(r); it != used.end()) gens.resize(std::min(gens.size(), it->second));
        for (auto& g : gens) run.generators.push_back(std::move(g));
    }
    for (const auto& cs : b.constant_slots) {
        run.generators.push_back(iop::generator::adapt(iop::generator::ConstantGenerator{
            cs.row, cs.constant_index, cs.wire_index, b.instances[cs.row].constants[cs.constant_index]}));
    }
    for (const auto& [t, value] : b.target_to_constant) TRY(inputs.set_target(t, value));
    const auto watch = iop::generator::build_watch_index(run.generators, run.reps, num_wires, degree);
    const iop::generator::GenerationData data{run.generators, &watch, run.reps, num_wires, degree};
    auto result = TRY(iop::generator::generate_partial_witness(std::move(inputs), data, false));
    run.witness.emplace(std::move(result.witness));
    return {};
}

}  // namespace trovek::gates::testing
