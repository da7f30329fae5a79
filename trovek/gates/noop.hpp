// NoopGate: a row that constrains nothing (blinding and padding rows).
#pragma once

#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::noop {

using namespace gate;  // NOLINT: the gate vocabulary

// Every method returns empty or zero. A NoopGate row therefore adds no wires, constants,
// constraints or generators, and it serializes to no bytes.
class NoopGate final : public Gate {
public:
    std::string id() const override { return "NoopGate"; }
    platform::Status serialize(std::vector<std::uint8_t>&, const CommonCircuitData&) const override { return {}; }
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars&) const override { return {}; }
    // Overrides the batch evaluation directly and returns no values for any batch size.
    std::vector<GoldilocksField> eval_unfiltered_base_batch(const EvaluationVarsBaseBatch&) const override {
        return {};
    }
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder&, const EvaluationTargets&) const override {
        return {};
    }
    // With no generators, nothing in this row is ever written by the witness generation.
    std::vector<WitnessGeneratorRef> generators(std::size_t, std::span<const GoldilocksField>) const override {
        return {};
    }
    std::size_t num_wires() const override { return 0; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 0; }
    std::size_t num_constraints() const override { return 0; }
};

}  // namespace trovek::gates::noop
