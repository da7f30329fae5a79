// CosetInterpolationGate: proves in one row that a claimed value is the
// evaluation, at an extension point, of the polynomial of degree below
// n = 2^subgroup_bits through n extension values on the coset shift * <w>.
// The barycentric sum is split into chunks so that every constraint stays
// within the gate's degree; the sums between chunks sit in extra wires.
// Wire layout and sizing: coset_interpolation_math.hpp.
//
// The in-circuit FRI check places one row per folded coset.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "trovek/gates/coset_interpolation_math.hpp"
#include "trovek/gates/gate.hpp"
#include "trovek/iop/generator.hpp"

namespace trovek::gates::coset_interpolation {

using namespace gate;  // NOLINT: the gate vocabulary
using iop::generator::GeneratedValues;
using iop::target::Target;
using iop::witness::PartitionWitness;

class CosetInterpolationGate final : public PerPointBaseBatch<CosetInterpolationGate> {
public:
    // Sizing rule and failures of shape_with_max_degree.
    static CosetInterpolationGate with_max_degree(std::size_t subgroup_bits, std::size_t max_degree);

    const CosetShape& shape() const { return shape_; }
    std::size_t subgroup_bits() const { return shape_.subgroup_bits; }
    const std::vector<GoldilocksField>& barycentric_weights() const { return weights_; }

    // "CosetInterpolationGate { subgroup_bits: b, degree: d, barycentric_weights: [..],
    // _phantom: PhantomData<...> }", without the "<D=2>" suffix.
    std::string debug() const;

    std::string id() const override;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const override;
    std::vector<QuadraticExtension> eval_unfiltered(const EvaluationVars& vars) const override;
    void eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const override;
    std::vector<ExtensionTarget> eval_unfiltered_circuit(CircuitBuilder& builder,
                                                         const EvaluationTargets& vars) const override;
    std::vector<WitnessGeneratorRef> generators(std::size_t row,
                                                std::span<const GoldilocksField> local_constants) const override;
    std::size_t num_wires() const override { return shape_.num_wires(); }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return shape_.degree; }
    std::size_t num_constraints() const override { return shape_.num_constraints(); }

private:
    CosetInterpolationGate(CosetShape shape, std::vector<GoldilocksField> weights)
        : shape_(shape), weights_(std::move(weights)) {}

    CosetShape shape_;
    std::vector<GoldilocksField> weights_;
};

struct InterpolationGenerator {
    std::size_t row = 0;
    CosetInterpolationGate gate;
    std::vector<GoldilocksField> interpolation_domain;

    std::string id() const { return "InterpolationGenerator"; }
    // Shift, evaluation point (2 wires), then the n values (2 wires each).
    std::vector<Target> dependencies() const;
    // A zero shift panics with "Tried to invert zero".
    platform::Status run_once(const PartitionWitness& witness, GeneratedValues& out) const;
    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData& common) const;
    std::string debug() const;
};

}  // namespace trovek::gates::coset_interpolation
