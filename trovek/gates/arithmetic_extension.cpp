/*
 * Checks and computes rows of extension-field operations output = const_0 · m0 · m1 + const_1 ·
 * addend, where each operand spans two wires and both coefficients are base-field row constants.
 * Each operation yields two constraints, limb 0 then limb 1 of its difference, operation by
 * operation. The point evaluation works in the extension algebra and the base evaluation in the
 * extension field. The circuit form builds const_0 · m0 · m1 through scaled_product_circuit and
 * then adds and subtracts per component. One ArithmeticExtensionGenerator per operation waits on
 * its six input wires and writes the two output wires.
 */
#include "trovek/gates/arithmetic_extension.hpp"

#include "trovek/gates/gate_util.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::arithmetic_extension {

namespace {
// output - (const_0 m0 m1 + const_1 addend), written once for both instances
// (A an algebra or extension element, S its coefficient type).
template <class A, class S>
A difference(S const_0, S const_1, A m0, A m1, A addend, A output) {
    // scale multiplies an algebra or extension value by a base-field coefficient; the result is
    // zero exactly when the output equals the computed value.
    return output - (gate_util::scale(m0 * m1, const_0) + gate_util::scale(addend, const_1));
}
}  // namespace

std::string ArithmeticExtensionGate::id() const {
    return fmt::format("ArithmeticExtensionGate {{ num_ops: {} }}", num_ops_);
}

platform::Status ArithmeticExtensionGate::serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const {
    gate_util::write_u64(out, num_ops_);
    return {};
}

std::vector<QuadraticExtension> ArithmeticExtensionGate::eval_unfiltered(const EvaluationVars& vars) const {
    const auto c0 = vars.constant(0);
    const auto c1 = vars.constant(1);
    std::vector<QuadraticExtension> out;
    out.reserve(2 * num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        // Operation i occupies wires 8i .. 8i + 7, so i = 1 reads m0 from 8, m1 from 10, the
        // addend from 12 and the output from 14, each the start of a two-wire pair.
        const auto d = difference(c0, c1, vars.wire_algebra(8 * i), vars.wire_algebra(8 * i + 2),
                                  vars.wire_algebra(8 * i + 4), vars.wire_algebra(8 * i + 6));
        // Constraints 2i and 2i + 1 are the two components of operation i's difference.
        out.push_back(d.e0);
        out.push_back(d.e1);
    }
    return out;
}

void ArithmeticExtensionGate::eval_unfiltered_base_one(const EvaluationVarsBase& vars,
                                                       StridedConstraintConsumer& out) const {
    const auto c0 = vars.constant(0);
    const auto c1 = vars.constant(1);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        const auto d = difference(c0, c1, vars.wire_ext(8 * i), vars.wire_ext(8 * i + 2), vars.wire_ext(8 * i + 4),
                                  vars.wire_ext(8 * i + 6));
        // d.c0 and d.c1 are the difference's two limbs, not the coefficients c0 and c1 read above.
        out.one(d.c0);
        out.one(d.c1);
    }
}

std::vector<ExtensionTarget> ArithmeticExtensionGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                              const EvaluationTargets& vars) const {
    const auto c0 = vars.constant(0);
    const auto c1 = vars.constant(1);
    const auto one = GoldilocksField::one();
    std::vector<ExtensionTarget> out;
    out.reserve(2 * num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        const auto m0 = vars.wire_algebra(8 * i);
        const auto m1 = vars.wire_algebra(8 * i + 2);
        const auto addend = vars.wire_algebra(8 * i + 4);
        const auto output = vars.wire_algebra(8 * i + 6);
        // const_0 · m0 · m1 for each component, in the form both extension gates build.
        const auto scaled = scaled_product_circuit(builder, c0, m0, m1);
        iop::ext_target::ExtensionAlgebraTarget computed;
        for (std::size_t j = 0; j < 2; ++j) {
            // Component j becomes c1 · addend_j + scaled_j.
            computed.components[j] =
                builder.arithmetic_extension(one, one, c1, addend.components[j], scaled.components[j]);
        }
        // output − computed, component by component, gives this operation's two constraints in the
        // same order as the other forms.
        const auto d = builder.sub_ext_algebra(output, computed);
        out.push_back(d.components[0]);
        out.push_back(d.components[1]);
    }
    return out;
}

iop::ext_target::ExtensionAlgebraTarget scaled_product_circuit(CircuitBuilder& builder, const ExtensionTarget& const_0,
                                                              const iop::ext_target::ExtensionAlgebraTarget& m0,
                                                              const iop::ext_target::ExtensionAlgebraTarget& m1) {
    const auto one = GoldilocksField::one();
    const auto zero = builder.constant_ext_algebra(field::ExtensionAlgebra::zero());
    const auto mul = builder.mul_add_ext_algebra(m0, m1, zero);
    const auto zero2 = builder.constant_ext_algebra(field::ExtensionAlgebra::zero());
    iop::ext_target::ExtensionAlgebraTarget scaled;
    for (std::size_t j = 0; j < 2; ++j) {
        scaled.components[j] = builder.arithmetic_extension(one, one, const_0, mul.components[j], zero2.components[j]);
    }
    return scaled;
}

std::vector<WitnessGeneratorRef> ArithmeticExtensionGate::generators(
    std::size_t row, std::span<const GoldilocksField> local_constants) const {
    // As in the base gate, the coefficients are copied into each generator, and there is one
    // generator per operation.
    const auto c0 = gate_util::constant_at(local_constants, 0);
    const auto c1 = gate_util::constant_at(local_constants, 1);
    std::vector<WitnessGeneratorRef> out;
    out.reserve(num_ops_);
    for (std::size_t i = 0; i < num_ops_; ++i) {
        out.push_back(iop::generator::adapt(ArithmeticExtensionGenerator{row, c0, c1, i}));
    }
    return out;
}

std::vector<iop::target::Target> ArithmeticExtensionGenerator::dependencies() const {
    // The range stops at 8i + 6, where the output's wires begin, so only m0, m1 and the addend are
    // waited on.
    return iop::target::Target::wires_from_range(row, 8 * i, 8 * i + 6);
}

platform::Status ArithmeticExtensionGenerator::run_once(const iop::witness::PartitionWitness& w,
                                                        iop::generator::GeneratedValues& out) const {
    // The gate's static wire helpers give the same pairs the constraints read, so the generator
    // and the constraints agree on layout.
    const auto m0 = w.get_extension_target(ArithmeticExtensionGate::wires_ith_multiplicand_0(row, i));
    const auto m1 = w.get_extension_target(ArithmeticExtensionGate::wires_ith_multiplicand_1(row, i));
    const auto addend = w.get_extension_target(ArithmeticExtensionGate::wires_ith_addend(row, i));
    // Extension products scaled by the base coefficients; this value zeroes both constraints of
    // operation i.
    out.set_extension_target(ArithmeticExtensionGate::wires_ith_output(row, i), m0 * m1 * const_0 + addend * const_1);
    return {};
}

platform::Status ArithmeticExtensionGenerator::serialize(std::vector<std::uint8_t>& out,
                                                         const CommonCircuitData&) const {
    // Same layout as ArithmeticBaseGenerator: row, const_0 and const_1 as canonical u64, then i.
    gate_util::write_u64(out, row);
    gate_util::write_u64(out, const_0.canonical());
    gate_util::write_u64(out, const_1.canonical());
    gate_util::write_u64(out, i);
    return {};
}

std::string ArithmeticExtensionGenerator::debug() const {
    return fmt::format("ArithmeticExtensionGenerator {{ row: {}, const_0: {}, const_1: {}, i: {} }}", row, const_0,
                       const_1, i);
}

}  // namespace trovek::gates::arithmetic_extension
