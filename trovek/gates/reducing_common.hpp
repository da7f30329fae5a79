// The row algorithm shared by the two reducing gates (layout in
// reducing_base.hpp). Every constraint reads the accumulator wires, so all
// have degree 2.
#pragma once

#include <cstddef>
#include <vector>

#include "trovek/gates/gate_util.hpp"
#include "trovek/gates/reducing_base.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gates::reducing_common {

using namespace gate;  // NOLINT: the gate vocabulary
using iop::ext_target::ExtensionAlgebraTarget;
using iop::target::Target;

using gate_util::ext_wires;

// The 2n constraint values, limb 0 then limb 1 of each D_i = A_{i-1} alpha +
// c_i - A_i. `coeff(i)` gives c_i in the same representation as the
// accumulators. A is ExtensionAlgebra (extension evaluation) or
// QuadraticExtension (base evaluation); Out receives the limbs.
template <class A, class Coeff, class Wire, class Out>
void eval_row(const Layout& l, Wire wire, Coeff coeff, Out out) {
    const A alpha = wire(l.alpha());
    A acc = wire(l.old_acc());
    for (std::size_t i = 0; i < l.n; ++i) {
        const A next = wire(l.acc(i));
        const A d = acc * alpha + coeff(i) - next;
        out(d);
        acc = next;
    }
}

// The circuit form; `coeff(i)` builds coefficient i's algebra target.
template <class Coeff>
std::vector<ExtensionTarget> eval_row_circuit(const Layout& l, CircuitBuilder& builder, const EvaluationTargets& vars,
                                              Coeff coeff) {
    const ExtensionAlgebraTarget alpha = vars.wire_algebra(l.alpha());
    ExtensionAlgebraTarget acc = vars.wire_algebra(l.old_acc());
    std::vector<ExtensionTarget> out;
    out.reserve(2 * l.n);
    for (std::size_t i = 0; i < l.n; ++i) {
        const ExtensionAlgebraTarget c = coeff(i);
        const ExtensionAlgebraTarget next = vars.wire_algebra(l.acc(i));
        const auto tmp = builder.mul_add_ext_algebra(acc, alpha, c);
        const auto d = builder.sub_ext_algebra(tmp, next);
        out.push_back(d.components[0]);
        out.push_back(d.components[1]);
        acc = next;
    }
    return out;
}

// The generator's run: A_i from alpha, the old accumulator and the
// coefficients (computed, not read back), written limb 0 then limb 1.
template <class CoeffValue>
void run_row(const Layout& l, std::size_t row, const iop::witness::PartitionWitness& w,
             iop::generator::GeneratedValues& out, CoeffValue coeff) {
    const QuadraticExtension alpha = w.get_extension_target(ext_wires(row, l.alpha()));
    QuadraticExtension acc = w.get_extension_target(ext_wires(row, l.old_acc()));
    for (std::size_t i = 0; i < l.n; ++i) {
        acc = acc * alpha + coeff(i);
        out.set_extension_target(ext_wires(row, l.acc(i)), acc);
    }
}

}  // namespace trovek::gates::reducing_common
