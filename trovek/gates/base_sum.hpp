// BaseSumGate (base 2): wire 0 holds a value s, wires 1 .. num_limbs its
// little-endian binary digits; the constraints require the digits to
// recombine to s and each digit to be 0 or 1. The bit gadgets place its rows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"

namespace trovek::gates::base_sum {

using namespace gate;  // NOLINT: the gate vocabulary

class BaseSumGate final : public PackedEvaluableBase<BaseSumGate> {
public:
    static constexpr std::size_t B = 2;
    static constexpr std::size_t WIRE_SUM = 0;
    static constexpr std::size_t START_LIMBS = 1;

    explicit BaseSumGate(std::size_t num_limbs) : num_limbs_(num_limbs) {}
    // min(63, num_routed_wires - 1) limbs: 63 is the largest k with 2^k <= p - 1.
    static BaseSumGate new_from_config(std::size_t num_routed_wires);

    std::size_t num_limbs() const { return num_limbs_; }

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return num_limbs_ + 1; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return B; }
    std::size_t num_constraints() const override { return num_limbs_ + 1; }

    void eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const;

private:
    std::size_t num_limbs_;
};

// Writes the num_limbs low bits of wire (row, 0) to wires 1 .. num_limbs;
// higher bits are dropped (the row's sum constraint then fails).
struct BaseSplitGenerator {
    std::size_t row = 0;
    std::size_t num_limbs = 0;

    std::string id() const { return fmt::format("BaseSplitGenerator + Base: {}", BaseSumGate::B); }
    std::vector<iop::target::Target> dependencies() const { return {iop::target::Target::wire(row, 0)}; }
    platform::Status run_once(const iop::witness::PartitionWitness& w, iop::generator::GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const;
    std::string debug() const {
        return fmt::format("BaseSplitGenerator {{ row: {}, num_limbs: {} }}", row, num_limbs);
    }
};

}  // namespace trovek::gates::base_sum
