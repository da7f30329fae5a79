// MulExtensionGate: num_ops independent extension-field products per row,
// output_i = const_0 * m0_i * m1_i, each value on two wires (limb 0 first):
// m0 at 6i, 6i + 1; m1 at 6i + 2, 6i + 3; the output at 6i + 4, 6i + 5.
// The coefficient is the row's constant 0.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"
#include "trovek/gates/gate_util.hpp"

namespace trovek::gates::multiplication_extension {

using namespace gate;  // NOLINT: the gate vocabulary

// Each op takes six wires and two constraints. For example, three ops need 18 wires and 6
// constraints.
class MulExtensionGate final : public PerPointBaseBatch<MulExtensionGate> {
public:
    explicit MulExtensionGate(std::size_t num_ops) : num_ops_(num_ops) {}
    // Fits as many ops as the routed wires allow, and integer division drops the leftover wires.
    // For example, 80 routed wires give 13 ops using 78 of them.
    static MulExtensionGate new_from_config(std::size_t num_routed_wires) {
        return MulExtensionGate(num_routed_wires / 6);
    }

    // Each returns the two-wire extension target of op i in the given row, starting at the listed
    // offset.
    static ExtensionTarget wires_ith_multiplicand_0(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 6 * i); }
    static ExtensionTarget wires_ith_multiplicand_1(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 6 * i + 2); }
    static ExtensionTarget wires_ith_output(std::size_t row, std::size_t i) { return gate_util::ext_wires(row, 6 * i + 4); }

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return 6 * num_ops_; }
    std::size_t num_constants() const override { return 1; }
    // The constant times two multiplicands makes a degree-3 term.
    std::size_t degree() const override { return 3; }
    // One constraint per limb of each op's difference.
    std::size_t num_constraints() const override { return 2 * num_ops_; }
    std::size_t num_ops() const override { return num_ops_; }

private:
    std::size_t num_ops_;
};

// One generator per op. It needs the wires of op i in row and the row's constant.
struct MulExtensionGenerator {
    std::size_t row = 0;
    GoldilocksField const_0;
    // Op index within the row. It selects wires 6i through 6i+5.
    std::size_t i = 0;

    std::string id() const { return "MulExtensionGenerator"; }
    std::vector<iop::target::Target> dependencies() const;
    platform::Status run_once(const iop::witness::PartitionWitness& w, iop::generator::GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const;
    std::string debug() const;
};

}  // namespace trovek::gates::multiplication_extension
