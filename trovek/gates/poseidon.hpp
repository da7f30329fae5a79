// PoseidonGate: one whole Poseidon permutation (width 12) in one row, with a
// swap flag that exchanges input chunks 0..3 and 4..7 first (so an in-circuit
// Merkle step hashes a pair in either order). 135 wires, 123 constraints of
// degree 7; the partial rounds use the fast form with one S-box wire each.
// The wire layout and the walk that all forms share are in
// poseidon_schedule.hpp.
//
// Only wires 0..24 (inputs, outputs, swap) are connected to other rows; the
// generator derives the other 110 from the inputs and the swap flag.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::gates::poseidon {

using namespace gate;  // NOLINT: the gate vocabulary
using gate::GateRef;
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartitionWitness;

class PoseidonGate final : public PerPointBaseBatch<PoseidonGate> {
public:
    static constexpr std::size_t WIRE_SWAP = 24;
    static constexpr std::size_t wire_input(std::size_t i) { return i; }
    static constexpr std::size_t wire_output(std::size_t i) { return 12 + i; }

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 135; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 7; }
    std::size_t num_constraints() const override { return 123; }
};

// Fills the 110 private wires and the 12 outputs of one row.
struct PoseidonGenerator {
    std::size_t row = 0;

    std::string id() const { return "PoseidonGenerator"; }
    // Wires 0..11, then 24.
    std::vector<Target> dependencies() const;
    // Appends 122 values: wires 25..28, 29..64, 65..86, 87..134, 12..23.
    platform::Status run_once(const PartitionWitness& witness, GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const;
    std::string debug() const;
};

// The one shared gate value (all instances are equal).
const GateRef& poseidon_gate();

}  // namespace trovek::gates::poseidon
