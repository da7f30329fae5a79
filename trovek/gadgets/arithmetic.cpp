// Base-field arithmetic gadgets of the circuit builder: `arithmetic` with its
// constant folding, memo and ArithmeticGate slot search, and the operations
// built on it. The folding rules, the memo and the slot order decide the rows
// and copy constraints of a circuit, so their order is part of the protocol.
#include <optional>

#include "platform/panic.hpp"
#include "trovek/gadgets/arithmetic_folding.hpp"
#include "trovek/gates/arithmetic_base.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::circuit_builder {

using gates::arithmetic_base::ArithmeticGate;

const GateRef& CircuitBuilder::arithmetic_gate() {
    if (!arithmetic_gate_) arithmetic_gate_ = GateRef::make<ArithmeticGate>(config_.num_routed_wires / 4);
    return arithmetic_gate_;
}

Target CircuitBuilder::arithmetic(GoldilocksField const_0, GoldilocksField const_1, Target multiplicand_0,
                                  Target multiplicand_1, Target addend) {
    if (!config_.use_base_arithmetic_gate) {
        const Target z0 = zero();
        const Target z1 = zero();
        const Target z2 = zero();
        const ExtensionTarget m0{{multiplicand_0, z0}};
        const ExtensionTarget m1{{multiplicand_1, z1}};
        const ExtensionTarget a{{addend, z2}};
        return arithmetic_extension(const_0, const_1, m0, m1, a).limbs[0];
    }

    // Constant folding and trivial cases: no row at all.
    const Target z = zero();
    if (const auto folded = gadgets::arithmetic_folding::fold<GoldilocksField>(
            const_0, const_1, multiplicand_0, multiplicand_1, addend, z,
            [&](const Target& t) { return target_as_constant(t); }, [&](GoldilocksField v) { return constant(v); })) {
        return *folded;
    }

    const BaseArithmeticOperation op{const_0, const_1, multiplicand_0, multiplicand_1, addend};
    if (const auto it = base_arithmetic_memo.find(op); it != base_arithmetic_memo.end()) return it->second;
    const Target result = add_base_arithmetic_operation(op);
    base_arithmetic_memo.emplace(op, result);
    return result;
}

Target CircuitBuilder::add_base_arithmetic_operation(const BaseArithmeticOperation& op) {
    const GateRef gate = arithmetic_gate();
    const std::array<GoldilocksField, 2> params{op.const_0, op.const_1};
    const auto [row, i] = next_operation_slot(gate, params);
    connect(op.multiplicand_0, Target::wire(row, ArithmeticGate::wire_ith_multiplicand_0(i)));
    connect(op.multiplicand_1, Target::wire(row, ArithmeticGate::wire_ith_multiplicand_1(i)));
    connect(op.addend, Target::wire(row, ArithmeticGate::wire_ith_addend(i)));
    return Target::wire(row, ArithmeticGate::wire_ith_output(i));
}

Target CircuitBuilder::add(Target x, Target y) {
    const Target o = one();
    return arithmetic(GoldilocksField::one(), GoldilocksField::one(), o, x, y);
}

Target CircuitBuilder::sub(Target x, Target y) {
    const Target o = one();
    return arithmetic(GoldilocksField::one(), GoldilocksField::neg_one(), o, x, y);
}

// The addend is the first multiplicand (it is multiplied by 0), so equal
// products hit the memo whatever is at hand as a zero.
Target CircuitBuilder::mul(Target x, Target y) {
    return arithmetic(GoldilocksField::one(), GoldilocksField::zero(), x, y, x);
}

Target CircuitBuilder::mul_add(Target x, Target y, Target z) {
    return arithmetic(GoldilocksField::one(), GoldilocksField::one(), x, y, z);
}

Target CircuitBuilder::square(Target x) { return mul(x, x); }

Target CircuitBuilder::mul_const(GoldilocksField c, Target x) {
    const Target cc = constant(c);
    return mul(cc, x);
}

Target CircuitBuilder::add_const(Target x, GoldilocksField c) {
    const Target cc = constant(c);
    return add(x, cc);
}

Target CircuitBuilder::neg(Target x) {
    const Target n = neg_one();
    return mul(x, n);
}

Target CircuitBuilder::add_many(std::span<const Target> terms) {
    Target acc = zero();
    for (const Target& t : terms) acc = add(acc, t);
    return acc;
}

Target CircuitBuilder::mul_many(std::span<const Target> terms) {
    Target acc = one();
    for (const Target& t : terms) acc = mul(acc, t);
    return acc;
}

Target CircuitBuilder::inverse(Target x) {
    const Target z = zero();
    const ExtensionTarget x_ext{{x, z}};
    const ExtensionTarget o = one_extension();
    const ExtensionTarget zz = zero_extension();
    return div_add_extension(o, x_ext, zz).limbs[0];
}

Target CircuitBuilder::div(Target x, Target y) {
    const Target inv = inverse(y);
    return mul(x, inv);
}

}  // namespace trovek::plonk::circuit_builder
