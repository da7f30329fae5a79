// ReducingExtensionGate: n Horner steps with extension coefficients (two wires each)
// and an extension factor alpha; see reducing_base.hpp for the layout.
// Placed by the reducing factor's reduce.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/reducing_base.hpp"

namespace trovek::gates::reducing_extension {

using namespace gate;  // NOLINT: the gate vocabulary

// Reducing gate over extension coefficients, built on the shared reducing base with 2 as its width
// parameter. The base supplies the constructor, num_coeffs() and the counts that gate_test checks:
// 15 coefficients give 64 wires and 30 constraints.
class ReducingExtensionGate final : public reducing_common::ReducingGateBase<ReducingExtensionGate, 2> {
public:
    using ReducingGateBase::ReducingGateBase;
    // Coefficient i takes two consecutive wires starting at column 6 + 2i, so coefficient 0 uses
    // columns 6 and 7 and coefficient 1 uses columns 8 and 9.
    static ExtensionTarget wires_coeff(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 6 + 2 * i); }

    // The doubled braces are fmt escapes for literal braces. GateRef equality and hashing follow
    // this text, so two gates with different coefficient counts never compare equal.
    std::string id() const override { return fmt::format("ReducingExtensionGate {{ num_coeffs: {} }}", num_coeffs()); }
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
};

// Witness generator for one placed row. It holds the row and a copy of the gate, which it reads
// for the coefficient count.
struct ReducingExtensionGenerator {
    std::size_t row = 0;
    ReducingExtensionGate gate;

    std::string id() const { return "ReducingExtensionGenerator"; }
    std::vector<iop::target::Target> dependencies() const;
    platform::Status run_once(const iop::witness::PartitionWitness& w, iop::generator::GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const;
    std::string debug() const {
        return fmt::format("ReducingGenerator {{ row: {}, gate: {} }}", row, gate.id());
    }
};

}  // namespace trovek::gates::reducing_extension
