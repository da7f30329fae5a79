// ReducingExtensionGate: n Horner steps with extension coefficients (two wires each)
// and an extension factor alpha; see reducing_common.hpp for the layout.
// Placed by the reducing factor's reduce.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::reducing_extension {

using namespace gate;  // NOLINT: the gate vocabulary

class ReducingExtensionGate final : public PerPointBaseBatch<ReducingExtensionGate> {
public:
    explicit ReducingExtensionGate(std::size_t num_coeffs) : num_coeffs_(num_coeffs) {}
    std::size_t num_coeffs() const { return num_coeffs_; }

    static ExtensionTarget wires_output(std::size_t row) { return pair(row, 0); }
    static ExtensionTarget wires_alpha(std::size_t row) { return pair(row, 2); }
    static ExtensionTarget wires_old_acc(std::size_t row) { return pair(row, 4); }
    static ExtensionTarget wires_coeff(std::size_t row, std::size_t i) { return pair(row, 6 + 2 * i); }

    std::string id() const override { return fmt::format("ReducingExtensionGate {{ num_coeffs: {} }}", num_coeffs_); }
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 4 * num_coeffs_ + 4; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 2; }
    std::size_t num_constraints() const override { return 2 * num_coeffs_; }

private:
    static ExtensionTarget pair(std::size_t row, std::size_t c) {
        return ExtensionTarget{{iop::target::Target::wire(row, c), iop::target::Target::wire(row, c + 1)}};
    }
    std::size_t num_coeffs_;
};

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
