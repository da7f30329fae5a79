// Extension-field arithmetic gadgets of the circuit builder:
// `arithmetic_extension` with its folding, memo and slot search over
// MulExtensionGate (zero addend) and ArithmeticExtensionGate rows, and the
// sums, products, algebra operations and division built on it.
#include <optional>

#include "platform/panic.hpp"
#include "trovek/gadgets/arithmetic_extension_generator.hpp"
#include "trovek/gadgets/arithmetic_folding.hpp"
#include "trovek/gates/arithmetic_extension.hpp"
#include "trovek/gates/multiplication_extension.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::circuit_builder {

using gates::arithmetic_extension::ArithmeticExtensionGate;
using gates::multiplication_extension::MulExtensionGate;

// Built on first use with num_routed_wires / 8 operations per row and kept in the member, so every
// later call hands the same GateRef to next_operation_slot.
const GateRef& CircuitBuilder::arithmetic_extension_gate() {
    if (!arithmetic_extension_gate_) {
        arithmetic_extension_gate_ = GateRef::make<ArithmeticExtensionGate>(config_.num_routed_wires / 8);
    }
    return arithmetic_extension_gate_;
}

const GateRef& CircuitBuilder::mul_extension_gate() {
    // The multiply-only gate fits num_routed_wires / 6 operations per row, more than the / 8 of
    // the arithmetic gate, whose operations also wire an addend.
    if (!mul_extension_gate_) mul_extension_gate_ = GateRef::make<MulExtensionGate>(config_.num_routed_wires / 6);
    return mul_extension_gate_;
}

ExtensionTarget CircuitBuilder::arithmetic_extension(GoldilocksField const_0, GoldilocksField const_1,
                                                     ExtensionTarget multiplicand_0, ExtensionTarget multiplicand_1,
                                                     ExtensionTarget addend) {
    // Constant folding and trivial cases: no row at all.
    const ExtensionTarget z = zero_extension();
    // Folding runs before the memo, so a call that reduces to a constant or to one of its inputs
    // never enters the memo or takes a slot.
    if (const auto folded = gadgets::arithmetic_folding::fold<QuadraticExtension>(
            const_0, const_1, multiplicand_0, multiplicand_1, addend, z,
            [&](const ExtensionTarget& t) { return target_as_constant_ext(t); },
            [&](QuadraticExtension v) { return constant_extension(v); })) {
        return *folded;
    }

    const ExtensionArithmeticOperation op{const_0, const_1, multiplicand_0, multiplicand_1, addend};
    // The memo key is the whole operation, both constants included, so an identical repeat returns
    // the earlier output wires with no new slot; the lookup precedes the gate choice, so a result
    // from either gate can be reused.
    if (const auto it = extension_arithmetic_memo.find(op); it != extension_arithmetic_memo.end()) return it->second;
    const auto ka = target_as_constant_ext(addend);
    // Any addend known to be the constant zero, not only the zero handle itself, sends the
    // operation to the multiply-only gate; const_1 is then dropped because its term vanishes.
    const bool zero_addend = ka && ka->is_zero();
    const ExtensionTarget result =
        zero_addend ? add_mul_extension_operation(op) : add_extension_arithmetic_operation(op);
    extension_arithmetic_memo.emplace(op, result);
    return result;
}

ExtensionTarget CircuitBuilder::add_extension_arithmetic_operation(const ExtensionArithmeticOperation& op) {
    const GateRef gate = arithmetic_extension_gate();
    const std::array<GoldilocksField, 2> params{op.const_0, op.const_1};
    const auto [row, i] = next_operation_slot(gate, params);
    connect_extension(op.multiplicand_0, ArithmeticExtensionGate::wires_ith_multiplicand_0(row, i));
    connect_extension(op.multiplicand_1, ArithmeticExtensionGate::wires_ith_multiplicand_1(row, i));
    connect_extension(op.addend, ArithmeticExtensionGate::wires_ith_addend(row, i));
    return ArithmeticExtensionGate::wires_ith_output(row, i);
}

ExtensionTarget CircuitBuilder::add_mul_extension_operation(const ExtensionArithmeticOperation& op) {
    const GateRef gate = mul_extension_gate();
    // Only const_0 is a gate parameter and the addend is never connected, so this path holds only
    // for the zero addends the caller routes here.
    const std::array<GoldilocksField, 1> params{op.const_0};
    const auto [row, i] = next_operation_slot(gate, params);
    connect_extension(op.multiplicand_0, MulExtensionGate::wires_ith_multiplicand_0(row, i));
    connect_extension(op.multiplicand_1, MulExtensionGate::wires_ith_multiplicand_1(row, i));
    return MulExtensionGate::wires_ith_output(row, i);
}

ExtensionTarget CircuitBuilder::add_extension(ExtensionTarget a, ExtensionTarget b) {
    const ExtensionTarget o = one_extension();
    return arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), o, a, b);
}

ExtensionTarget CircuitBuilder::sub_extension(ExtensionTarget a, ExtensionTarget b) {
    const ExtensionTarget o = one_extension();
    return arithmetic_extension(GoldilocksField::one(), GoldilocksField::neg_one(), o, a, b);
}

// With the zero handle as addend this lands on MulExtensionGate unless folding settles it, e.g.
// when either factor is the zero handle.
ExtensionTarget CircuitBuilder::mul_extension(ExtensionTarget a, ExtensionTarget b) {
    const ExtensionTarget z = zero_extension();
    return arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), a, b, z);
}

ExtensionTarget CircuitBuilder::mul_add_extension(ExtensionTarget a, ExtensionTarget b, ExtensionTarget c) {
    return arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), a, b, c);
}

ExtensionTarget CircuitBuilder::mul_sub_extension(ExtensionTarget a, ExtensionTarget b, ExtensionTarget c) {
    return arithmetic_extension(GoldilocksField::one(), GoldilocksField::neg_one(), a, b, c);
}

ExtensionTarget CircuitBuilder::square_extension(ExtensionTarget a) { return mul_extension(a, a); }

ExtensionTarget CircuitBuilder::scalar_mul_ext(Target s, ExtensionTarget a) {
    const ExtensionTarget se = convert_to_ext(s);
    return mul_extension(se, a);
}

ExtensionTarget CircuitBuilder::add_many_extension(std::span<const ExtensionTarget> terms) {
    ExtensionTarget acc = zero_extension();
    for (const auto& t : terms) {
        const ExtensionTarget o = one_extension();
        // acc starts as the zero handle, so the first call folds (first term zero, const_1 one)
        // and returns the first term itself without a row; an empty list returns the zero handle.
        acc = arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), o, acc, t);
    }
    return acc;
}

ExtensionTarget CircuitBuilder::mul_many_extension(std::span<const ExtensionTarget> terms) {
    ExtensionTarget acc = one_extension();
    for (const auto& t : terms) {
        const ExtensionTarget z = zero_extension();
        // Starting from the one handle with a zero addend, the first call folds through k0 *
        // const_0 == 1 and returns the first term; an empty list returns the one handle.
        acc = arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), acc, t, z);
    }
    return acc;
}

ExtensionAlgebraTarget CircuitBuilder::sub_ext_algebra(const ExtensionAlgebraTarget& a,
                                                       const ExtensionAlgebraTarget& b) {
    ExtensionAlgebraTarget out;
    // Each of the two components is 1 * 1 * a_i + (-1) * b_i, the same operation shape as
    // sub_extension, so identical differences share the memo.
    for (std::size_t i = 0; i < 2; ++i) {
        const ExtensionTarget o = one_extension();
        out.components[i] = arithmetic_extension(GoldilocksField::one(), GoldilocksField::neg_one(), o,
                                                 a.components[i], b.components[i]);
    }
    return out;
}

ExtensionAlgebraTarget CircuitBuilder::mul_add_ext_algebra(const ExtensionAlgebraTarget& a,
                                                           const ExtensionAlgebraTarget& b,
                                                           const ExtensionAlgebraTarget& c) {
    const GoldilocksField w(QuadraticExtension::W);
    const GoldilocksField one = GoldilocksField::one();
    // Limb 0: a1 b1 (times W), then a0 b0. Limb 1: a0 b1, then a1 b0.
    ExtensionAlgebraTarget out;
    ExtensionTarget acc0 = c.components[0];
    // const_0 = W scales the a1 * b1 product; each step's output feeds the next as addend, so out0
    // = W a1 b1 + a0 b0 + c0.
    acc0 = arithmetic_extension(w, one, a.components[1], b.components[1], acc0);
    acc0 = arithmetic_extension(one, one, a.components[0], b.components[0], acc0);
    out.components[0] = acc0;
    ExtensionTarget acc1 = c.components[1];
    // out1 = a0 b1 + a1 b0 + c1, built the same way with both constants one.
    acc1 = arithmetic_extension(one, one, a.components[0], b.components[1], acc1);
    acc1 = arithmetic_extension(one, one, a.components[1], b.components[0], acc1);
    out.components[1] = acc1;
    return out;
}

ExtensionAlgebraTarget CircuitBuilder::constant_ext_algebra(ExtensionAlgebra c) {
    (void)zero_extension();
    const ExtensionTarget c0 = constant_extension(c.e0);
    const ExtensionTarget c1 = constant_extension(c.e1);
    return ExtensionAlgebraTarget{{c0, c1}};
}

ExtensionTarget CircuitBuilder::div_add_extension(ExtensionTarget x, ExtensionTarget y, ExtensionTarget z) {
    // A fresh virtual target each call, so dividing twice by the same y adds new rows: the memo
    // cannot match operations on different inv targets.
    const ExtensionTarget inv = add_virtual_extension_target();
    const ExtensionTarget one = one_extension();
    // The generator's numerator is one, not x, so it fills inv with 1 / y alone; x and z enter
    // only in the final operation.
    add_simple_generator(gadgets::arithmetic_extension::QuotientGeneratorExtension{one, y, inv});
    const ExtensionTarget zz = zero_extension();
    const ExtensionTarget p = arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), y, inv, zz);
    // Tying both limbs of y * inv to the constant one is what forces inv to be the inverse of y;
    // without these copies the prover could put any value in inv.
    connect(p.limbs[0], one.limbs[0]);
    connect(p.limbs[1], one.limbs[1]);
    // E.g. x = 6, y = 3, z = 1: inv = 1/3, the check gives 3 * 1/3 = 1, and the result is 6 * 1/3
    // + 1 = 3.
    return arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), x, inv, z);
}

ExtensionTarget CircuitBuilder::div_extension(ExtensionTarget x, ExtensionTarget y) {
    const ExtensionTarget z = zero_extension();
    return div_add_extension(x, y, z);
}

ExtensionTarget CircuitBuilder::inverse_extension(ExtensionTarget x) {
    const ExtensionTarget o = one_extension();
    return div_extension(o, x);
}

}  // namespace trovek::plonk::circuit_builder
