// ExponentiationGate: proves output = base^e in one row, e given by n
// little-endian bits on the row, by square-and-multiply from the most
// significant bit with one intermediate wire per bit. Wires: 0 the base,
// 1 + k bit k, n + 1 the output, n + 2 + i intermediate i. The gate does not
// constrain the bits to be boolean; callers connect bits constrained
// elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::exponentiation {

using namespace gate;  // NOLINT: the gate vocabulary

class ExponentiationGate final : public PackedEvaluableBase<ExponentiationGate> {
public:
    explicit ExponentiationGate(std::size_t num_power_bits) : num_power_bits_(num_power_bits) {}
    // min((num_wires - 2) / 2, num_routed_wires - 2) power bits: the base,
    // the bits and the output on routed wires, the row within the wires.
    static ExponentiationGate new_from_config(std::size_t num_wires, std::size_t num_routed_wires);

    std::size_t num_power_bits() const { return num_power_bits_; }
    static constexpr std::size_t wire_base() { return 0; }
    static constexpr std::size_t wire_power_bit(std::size_t k) { return 1 + k; }
    std::size_t wire_output() const { return 1 + num_power_bits_; }
    std::size_t wire_intermediate_value(std::size_t i) const { return 2 + num_power_bits_ + i; }

    // The debug rendering, without the extension-degree suffix of the id.
    std::string debug() const;
    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 2 * num_power_bits_ + 2; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 4; }
    std::size_t num_constraints() const override { return num_power_bits_ + 1; }

    void eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const;

private:
    std::size_t num_power_bits_;
};

struct ExponentiationGenerator {
    std::size_t row = 0;
    ExponentiationGate gate;

    std::string id() const { return "ExponentiationGenerator"; }
    std::vector<iop::target::Target> dependencies() const;
    platform::Status run_once(const iop::witness::PartitionWitness& w, iop::generator::GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const;
    std::string debug() const {
        return fmt::format("ExponentiationGenerator {{ row: {}, gate: {} }}", row, gate.debug());
    }
};

}  // namespace trovek::gates::exponentiation
