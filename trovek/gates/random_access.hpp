// RandomAccessGate: for each of several copies side by side in one row,
// proves that a claimed element is item `index` of a list of 2^bits items.
// The index is split into `bits` boolean wires of the same row and the list is
// folded in halves by them, lowest bit first. A row can also bind spare
// routed wires to row constants (free constant slots for the build).
// Shape and wire layout: random_access_math.hpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/gate.hpp"
#include "trovek/gates/random_access_math.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::gates::random_access {

using namespace gate;  // NOLINT: the gate vocabulary
using gate::PackedEvaluableBase;
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartitionWitness;

class RandomAccessGate final : public PackedEvaluableBase<RandomAccessGate> {
public:
    explicit RandomAccessGate(RandomAccessShape shape) : shape_(shape) {}
    const RandomAccessShape& shape() const { return shape_; }

    // "RandomAccessGate { bits: b, num_copies: c, num_extra_constants: e, _phantom: ... }".
    std::string debug() const;

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_packed(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return shape_.num_wires(); }
    std::size_t num_constants() const override { return shape_.num_extra_constants; }
    std::size_t degree() const override { return shape_.degree(); }
    std::size_t num_constraints() const override { return shape_.num_constraints(); }
    std::vector<gate::ConstantWire> extra_constant_wires() const override;

private:
    RandomAccessShape shape_;
};

// Fills the claimed element and the index bits of one copy.
struct RandomAccessGenerator {
    std::size_t row = 0;
    RandomAccessShape gate;
    std::size_t copy = 0;

    std::string id() const { return "RandomAccessGenerator"; }
    // The access index, then the 2^bits list items of the copy.
    std::vector<Target> dependencies() const;
    // An index of 2^bits or more would read another copy's wires: it is
    // refused with an error instead.
    platform::Status run_once(const PartitionWitness& witness, GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const;
    std::string debug() const;
};

}  // namespace trovek::gates::random_access
