// ReducingGate: n Horner steps with base-field coefficients (one wire each)
// and an extension factor alpha; see reducing_common.hpp for the layout.
// Placed by the reducing factor's reduce_base.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::reducing {

using namespace gate;  // NOLINT: the gate vocabulary

class ReducingGate final : public PerPointBaseBatch<ReducingGate> {
public:
    explicit ReducingGate(std::size_t num_coeffs) : num_coeffs_(num_coeffs) {}
    std::size_t num_coeffs() const { return num_coeffs_; }

    static ExtensionTarget wires_output(std::size_t row) { return pair(row, 0); }
    static ExtensionTarget wires_alpha(std::size_t row) { return pair(row, 2); }
    static ExtensionTarget wires_old_acc(std::size_t row) { return pair(row, 4); }
    static constexpr std::size_t wire_coeff(std::size_t i) { return 6 + i; }

    std::string id() const override { return fmt::format("ReducingGate {{ num_coeffs: {} }}", num_coeffs_); }
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 3 * num_coeffs_ + 4; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 2; }
    std::size_t num_constraints() const override { return 2 * num_coeffs_; }

private:
    static ExtensionTarget pair(std::size_t row, std::size_t c) {
        return ExtensionTarget{{iop::target::Target::wire(row, c), iop::target::Target::wire(row, c + 1)}};
    }
    std::size_t num_coeffs_;
};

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
