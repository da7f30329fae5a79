// PoseidonMdsGate: one application of Poseidon's MDS layer (width 12) to
// twelve two-limb elements in one row: inputs on wires 0..23, outputs on
// 24..47 (element i on 2i, 2i + 1; limb 0 first). The layer acts on each
// limb separately, so the 24 constraints are linear.
//
// Placed only by the in-circuit MDS layer when a configuration routes at
// least 48 wires; the recursion configurations route fewer and never use it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::gates::poseidon_mds {

using namespace gate;  // NOLINT: the gate vocabulary
using gate::GateRef;
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartitionWitness;

class PoseidonMdsGate final : public PerPointBaseBatch<PoseidonMdsGate> {
public:
    // Element index i < 12, else panic "assertion failed: i < SPONGE_WIDTH".
    static std::size_t wire_input(std::size_t i);
    static std::size_t wire_output(std::size_t i);

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 48; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 1; }
    std::size_t num_constraints() const override { return 24; }
};

struct PoseidonMdsGenerator {
    std::size_t row = 0;

    std::string id() const { return "PoseidonMdsGenerator"; }
    std::vector<Target> dependencies() const;
    platform::Status run_once(const PartitionWitness& witness, GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const;
    std::string debug() const { return fmt::format("PoseidonMdsGenerator {{ row: {} }}", row); }
};

const GateRef& poseidon_mds_gate();

}  // namespace trovek::gates::poseidon_mds
