/*
 * Implements the reducing gate whose coefficients are extension values on two wires each. The
 * three evaluation forms and the generator all delegate to reducing_common's eval_row,
 * eval_row_circuit and run_row. Each supplies only how coefficient i is read at Layout::coeff(i).
 * The forms differ in their value type and in how each step's two limbs reach the output.
 */
#include "trovek/gates/reducing_extension.hpp"

#include "trovek/gates/gate_util.hpp"
#include "trovek/gates/reducing_common.hpp"

namespace trovek::gates::reducing_extension {

using field::ExtensionAlgebra;
using reducing_common::Layout;


std::vector<QuadraticExtension> ReducingExtensionGate::eval_unfiltered(const EvaluationVars& vars) const {
    const Layout l = layout();
    std::vector<QuadraticExtension> out;
    out.reserve(2 * num_coeffs());
    reducing_common::eval_row<ExtensionAlgebra>(
        l, [&](std::size_t c) { return vars.wire_algebra(c); },
        [&](std::size_t i) { return vars.wire_algebra(l.coeff(i)); },
        [&](const ExtensionAlgebra& d) {
            // Each Horner step gives two constraints, limb e0 then e1, which accounts for the 2n
            // count.
            out.push_back(d.e0);
            out.push_back(d.e1);
        });
    return out;
}

void ReducingExtensionGate::eval_unfiltered_base_one(const EvaluationVarsBase& vars,
                                                     StridedConstraintConsumer& out) const {
    const Layout l = layout();
    // At base rows the accumulators, alpha and coefficients are read as QuadraticExtension pairs,
    // with c0 and c1 emitted in the same limb order.
    reducing_common::eval_row<QuadraticExtension>(
        l, [&](std::size_t c) { return vars.wire_ext(c); }, [&](std::size_t i) { return vars.wire_ext(l.coeff(i)); },
        [&](const QuadraticExtension& d) {
            out.one(d.c0);
            out.one(d.c1);
        });
}

std::vector<ExtensionTarget> ReducingExtensionGate::eval_unfiltered_circuit(CircuitBuilder& builder,
                                                                            const EvaluationTargets& vars) const {
    const Layout l = layout();
    return reducing_common::eval_row_circuit(l, builder, vars,
                                             [&](std::size_t i) { return vars.wire_algebra(l.coeff(i)); });
}

std::vector<WitnessGeneratorRef> ReducingExtensionGate::generators(std::size_t row,
                                                                   std::span<const GoldilocksField>) const {
    std::vector<WitnessGeneratorRef> out;
    out.push_back(iop::generator::adapt(ReducingExtensionGenerator{row, *this}));
    return out;
}

std::vector<iop::target::Target> ReducingExtensionGenerator::dependencies() const {
    // The range covers alpha (2–3), the old accumulator (4–5) and the 2n coefficient wires; with n
    // = 2 it ends at 10, just past coefficients 6–9.
    return iop::target::Target::wires_from_range(row, 2, 6 + 2 * gate.num_coeffs());
}

platform::Status ReducingExtensionGenerator::run_once(const iop::witness::PartitionWitness& w,
                                                      iop::generator::GeneratedValues& out) const {
    const Layout l = gate.layout();
    // run_row computes every A_i from these reads; the last one lands on the output wires, since
    // acc(n − 1) is the output.
    reducing_common::run_row(l, row, w, out, [&](std::size_t i) {
        return w.get_extension_target(reducing_common::ext_wires(row, l.coeff(i)));
    });
    return {};
}

platform::Status ReducingExtensionGenerator::serialize(std::vector<std::uint8_t>& out,
                                                       const CommonCircuitData&) const {
    gate_util::write_u64(out, row);
    // Only row and num_coeffs are stored, because the layout follows from them.
    gate_util::write_u64(out, gate.num_coeffs());
    return {};
}

}  // namespace trovek::gates::reducing_extension
