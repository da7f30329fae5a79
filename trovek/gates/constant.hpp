// ConstantGate: carries num_consts circuit constants in a row's constant
// columns and constrains wire i to equal constant i. The builder turns the
// extra constant wires (i, i) into constant generators that fill the wires.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::constant {

using namespace gate;  // NOLINT: the gate vocabulary

class ConstantGate final : public PackedEvaluableBase<ConstantGate> {
public:
    explicit ConstantGate(std::size_t num_consts) : num_consts_(num_consts) {}

    std::string id() const override { return fmt::format("ConstantGate {{ num_consts: {} }}", num_consts_); }
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t, std::span<const GoldilocksField>) const override {
        return {};
    }
    std::size_t num_wires() const override { return num_consts_; }
    std::size_t num_constants() const override { return num_consts_; }
    std::size_t degree() const override { return 1; }
    std::size_t num_constraints() const override { return num_consts_; }
    std::vector<ConstantWire> extra_constant_wires() const override;

    void eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const {
        for (std::size_t i = 0; i < num_consts_; ++i) out.one(vars.constant(i) - vars.wire(i));
    }

private:
    std::size_t num_consts_;
};

}  // namespace trovek::gates::constant
