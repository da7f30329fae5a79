// ArithmeticGate: num_ops independent base-field operations per row,
//   output_i = const_0 * m0_i * m1_i + const_1 * addend_i,
// with the two coefficients shared by the row (constant columns 0 and 1).
// Operation i uses wires 4i (m0), 4i + 1 (m1), 4i + 2 (addend), 4i + 3
// (output). The builder's `arithmetic` fills rows one operation at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::arithmetic_base {

using namespace gate;  // NOLINT: the gate vocabulary

class ArithmeticGate final : public PackedEvaluableBase<ArithmeticGate> {
public:
    explicit ArithmeticGate(std::size_t num_ops) : num_ops_(num_ops) {}
    // num_routed_wires / 4 operations, so that every wire of a row is routed.
    static ArithmeticGate new_from_config(std::size_t num_routed_wires) { return ArithmeticGate(num_routed_wires / 4); }

    static constexpr std::size_t wire_ith_multiplicand_0(std::size_t i) { return 4 * i; }
    static constexpr std::size_t wire_ith_multiplicand_1(std::size_t i) { return 4 * i + 1; }
    static constexpr std::size_t wire_ith_addend(std::size_t i) { return 4 * i + 2; }
    static constexpr std::size_t wire_ith_output(std::size_t i) { return 4 * i + 3; }

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 4 * num_ops_; }
    std::size_t num_constants() const override { return 2; }
    std::size_t degree() const override { return 3; }
    std::size_t num_constraints() const override { return num_ops_; }
    std::size_t num_ops() const override { return num_ops_; }

    void eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const;

private:
    std::size_t num_ops_;
};

// Computes output wire 4i + 3 of row `row` from its three input wires.
struct ArithmeticBaseGenerator {
    std::size_t row = 0;
    GoldilocksField const_0;
    GoldilocksField const_1;
    std::size_t i = 0;

    std::string id() const { return "ArithmeticBaseGenerator"; }
    std::vector<iop::target::Target> dependencies() const;
    platform::Status run_once(const iop::witness::PartitionWitness& w, iop::generator::GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const;
    std::string debug() const;
};

}  // namespace trovek::gates::arithmetic_base
