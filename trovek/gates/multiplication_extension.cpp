/*
 * Evaluates the MulExtensionGate constraints in three forms and builds its witness generators.
 * Each form computes output - const_0 * m0 * m1 for every op and emits limb 0 and then limb 1, so
 * constraints 2i and 2i+1 belong to op i. The extension form and the base form share the
 * difference template. The circuit form builds the same expression from builder operations.
 * generators makes one MulExtensionGenerator per op, which writes the output from the two
 * multiplicands and the row's constant 0, so the constraint holds on generated wires.
 */
#include "trovek/gates/multiplication_extension.hpp"

#include "trovek/gates/arithmetic_extension.hpp"
#include "trovek/gates/gate_util.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::multiplication_extension {

namespace {
// output - const_0 m0 m1, written once for both instances.
template <class A, class S>
A difference(S const_0, A m0, A m1, A output) {
    // Both evaluation forms share this one expression, so they agree on every point. A correct
    // witness makes it zero.
    return output - gate_util::scale(m0 * m1, const_0);
}
}  // namespace

// Doubled braces print literal braces, so num_ops 3 gives "MulExtensionGate { num_ops: 3 }".
std::string MulExtensionGate::id() const { return fmt::format("MulExtensionGate {{ num_ops: {} }}", num_ops_); }

platform::Status MulExtensionGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    // Only num_ops is written. The coefficient is read from the row's constants at evaluation
    // time, not stored in the gate.
    gate_util::write_u64(out, num_ops_);
    return {};
}

std::vector<QuadraticExtension> MulExtensionGate::eval_unfiltered(const EvaluationVars& vars) const {
    const auto c0 = vars.constant(0);
    std::vector<QuadraticExtension> out;
    out.reserve(2 * num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        // Op i reads the two-wire values starting at 6i, 6i+2 and 6i+4. For example, op 1 uses
        // wires 6, 8 and 10.
        const auto d =
            difference(c0, vars.wire_algebra(6 * i), vars.wire_algebra(6 * i + 2), vars.wire_algebra(6 * i + 4));
        out.push_back(d.e0);
        out.push_back(d.e1);
    }
    return out;
}

void MulExtensionGate::eval_unfiltered_base_one(const EvaluationVarsBase& vars, StridedConstraintConsumer& out) const {
    const auto c0 = vars.constant(0);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        const auto d = difference(c0, vars.wire_ext(6 * i), vars.wire_ext(6 * i + 2), vars.wire_ext(6 * i + 4));
        // Limb 0 is pushed before limb 1, the same order as eval_unfiltered, so constraint indices
        // agree across forms.
        out.one(d.c0);
        out.one(d.c1);
    }
}

std::vector<ExtensionTarget> MulExtensionGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                       const EvaluationTargets& vars) const {
    const auto c0 = vars.constant(0);
    std::vector<ExtensionTarget> out;
    out.reserve(2 * num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        const auto m0 = vars.wire_algebra(6 * i);
        const auto m1 = vars.wire_algebra(6 * i + 2);
        const auto output = vars.wire_algebra(6 * i + 4);
        // Builds const_0 * m0 * m1 as targets. Subtracting it from the output mirrors difference.
        const auto scaled = arithmetic_extension::scaled_product_circuit(builder, c0, m0, m1);
        const auto d = builder.sub_ext_algebra(output, scaled);
        out.push_back(d.components[0]);
        out.push_back(d.components[1]);
    }
    return out;
}

std::vector<WitnessGeneratorRef> MulExtensionGate::generators(std::size_t row,
                                                              std::span<const GoldilocksField> local_constants) const {
    // Constant 0 is read once, and every generator of the row captures that value.
    const auto c0 = gate_util::constant_at(local_constants, 0);
    std::vector<WitnessGeneratorRef> out;
    out.reserve(num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) out.push_back(iop::generator::adapt(MulExtensionGenerator{row, c0, i}));
    return out;
}

std::vector<iop::target::Target> MulExtensionGenerator::dependencies() const {
    // Covers the wires from 6i up to the output's start at 6i+4, which are the four multiplicand
    // wires. The output wires are produced here, not awaited.
    return iop::target::Target::wires_from_range(row, 6 * i, 6 * i + 4);
}

platform::Status MulExtensionGenerator::run_once(const iop::witness::PartitionWitness& w,
                                                 iop::generator::GeneratedValues& out) const {
    const auto m0 = w.get_extension_target(MulExtensionGate::wires_ith_multiplicand_0(row, i));
    const auto m1 = w.get_extension_target(MulExtensionGate::wires_ith_multiplicand_1(row, i));
    // Computes the same product the constraint checks.
    out.set_extension_target(MulExtensionGate::wires_ith_output(row, i), m0 * m1 * const_0);
    return {};
}

platform::Status MulExtensionGenerator::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    gate_util::write_u64(out, row);
    // Writes the constant as its canonical u64, after row and before i. A reader must keep that
    // order.
    gate_util::write_u64(out, const_0.canonical());
    gate_util::write_u64(out, i);
    return {};
}

std::string MulExtensionGenerator::debug() const {
    return fmt::format("MulExtensionGenerator {{ row: {}, const_0: {}, i: {} }}", row, const_0, i);
}

}  // namespace trovek::gates::multiplication_extension
