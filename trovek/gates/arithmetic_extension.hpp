// ArithmeticExtensionGate: num_ops independent extension-field operations
// per row, output_i = const_0 * m0_i * m1_i + const_1 * addend_i, each value
// on two wires (limb 0 first): m0 at 8i, 8i + 1; m1 at 8i + 2, 8i + 3; the
// addend at 8i + 4, 8i + 5; the output at 8i + 6, 8i + 7. Coefficients are
// the row's constants 0 and 1.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"
#include "trovek/gates/gate_util.hpp"

namespace trovek::gates::arithmetic_extension {

using namespace gate;  // NOLINT: the gate vocabulary

class ArithmeticExtensionGate final : public PerPointBaseBatch<ArithmeticExtensionGate> {
public:
    explicit ArithmeticExtensionGate(std::size_t num_ops) : num_ops_(num_ops) {}
    static ArithmeticExtensionGate new_from_config(std::size_t num_routed_wires) {
        return ArithmeticExtensionGate(num_routed_wires / 8);
    }

    static ExtensionTarget wires_ith_multiplicand_0(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 8 * i); }
    static ExtensionTarget wires_ith_multiplicand_1(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 8 * i + 2); }
    static ExtensionTarget wires_ith_addend(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 8 * i + 4); }
    static ExtensionTarget wires_ith_output(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 8 * i + 6); }

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 8 * num_ops_; }
    std::size_t num_constants() const override { return 2; }
    std::size_t degree() const override { return 3; }
    std::size_t num_constraints() const override { return 2 * num_ops_; }
    std::size_t num_ops() const override { return num_ops_; }

private:
    std::size_t num_ops_;
};

// const_0 * (m0 * m1) in the extension algebra, by the builder calls that
// both extension gates' circuit forms make: the product through
// mul_add_ext_algebra onto the zero algebra constant, then each component
// scaled by const_0 onto a fresh zero.
iop::ext_target::ExtensionAlgebraTarget scaled_product_circuit(CircuitBuilder& builder, const ExtensionTarget& const_0,
                                                              const iop::ext_target::ExtensionAlgebraTarget& m0,
                                                              const iop::ext_target::ExtensionAlgebraTarget& m1);

struct ArithmeticExtensionGenerator {
    std::size_t row = 0;
    GoldilocksField const_0;
    GoldilocksField const_1;
    std::size_t i = 0;

    std::string id() const { return "ArithmeticExtensionGenerator"; }
    std::vector<iop::target::Target> dependencies() const;
    platform::Status run_once(const iop::witness::PartitionWitness& w, iop::generator::GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const;
    std::string debug() const;
};

}  // namespace trovek::gates::arithmetic_extension
