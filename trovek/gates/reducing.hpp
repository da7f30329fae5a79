// ReducingGate: n Horner steps with base-field coefficients (one wire each)
// and an extension factor alpha; see reducing_base.hpp for the layout.
// Placed by the reducing factor's reduce_base.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/reducing_base.hpp"

namespace trovek::gates::reducing {

using namespace gate;  // NOLINT: the gate vocabulary

// With CoeffWidth 1, the base gives num_wires = 3n + 4 and 2n constraints, and each base
// coefficient takes a single wire.
class ReducingGate final : public reducing_common::ReducingGateBase<ReducingGate, 1> {
public:
    using ReducingGateBase::ReducingGateBase;
    // Matches Layout::coeff for width 1. With n = 3, the coefficients sit on 6 to 8, A_0 and A_1
    // on 9–10 and 11–12, and A_2 on output wires 0–1, for 13 wires.
    static constexpr std::size_t wire_coeff(std::size_t i) { return 6 + i; }

    // Including num_coeffs gives gates of different length different ids.
    std::string id() const override { return fmt::format("ReducingGate {{ num_coeffs: {} }}", num_coeffs()); }
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
};

// Holds its own copy of the gate and fills the accumulator wires of one row.
struct ReducingGenerator {
    std::size_t row = 0;
    ReducingGate gate;

    std::string id() const { return "ReducingGenerator"; }
    std::vector<iop::target::Target> dependencies() const;
    platform::Status run_once(const iop::witness::PartitionWitness& w, iop::generator::GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const;
    std::string debug() const {
        return fmt::format("ReducingGenerator {{ row: {}, gate: {} }}", row, gate.id());
    }
};

}  // namespace trovek::gates::reducing
