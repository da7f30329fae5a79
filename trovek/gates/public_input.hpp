// PublicInputGate: binds a circuit to its public inputs. Wires 0 to 3 of the
// one such row must equal the public-inputs hash that prover and verifier
// compute from the public inputs themselves.
#pragma once

#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::public_input {

using namespace gate;  // NOLINT: the gate vocabulary

class PublicInputGate final : public PackedEvaluableBase<PublicInputGate> {
public:
    static constexpr std::size_t wires_public_inputs_hash_start() { return 0; }

    std::string id() const override { return "PublicInputGate"; }
    platform::Status serialize(std::vector<std::uint8_t>&, const CommonCircuitData&) const override { return {}; }
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t, std::span<const GoldilocksField>) const override {
        return {};
    }
    std::size_t num_wires() const override { return 4; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 1; }
    std::size_t num_constraints() const override { return 4; }

    void eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const;
};

}  // namespace trovek::gates::public_input
