// Exponentiation gadgets of the circuit builder: chains of multiplications
// below fixed thresholds, one ExponentiationGate row above them.
#include <bit>

#include "platform/panic.hpp"
#include "trovek/gadgets/arithmetic_capacity.hpp"
#include "trovek/gates/exponentiation.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::circuit_builder {

using gadgets::arithmetic_capacity;
using gates::exponentiation::ExponentiationGate;

// Builds base raised to the exponent sum of bits[i]·2^i with one new ExponentiationGate row: base
// goes to the base wire, bit i to power-bit wire i, and the result is the row's output wire.
// exp_power_of_2 relies on power bit i having weight 2^i.
Target CircuitBuilder::exp_from_bits(Target base, std::span<const BoolTarget> bits) {
    const BoolTarget f = false_target();
    const ExponentiationGate gate = ExponentiationGate::new_from_config(config_.num_wires, config_.num_routed_wires);
    // The number of power bits comes from the gate built for this configuration's wire counts, so
    // the largest exponent length depends on num_wires and num_routed_wires.
    const std::size_t p = gate.num_power_bits();
    // A bit beyond the row's power bits would land on its output wire.
    if (bits.size() > p) {
        platform::panicf("exp_from_bits: {} exponent bits, but an exponentiation row has only {} power bits",
                         bits.size(), p);
    }
    std::vector<BoolTarget> padded(bits.begin(), bits.end());
    // Missing high bits are filled with false, which leaves the exponent unchanged: with p = 5,
    // bits {1,1} become {1,1,0,0,0}, still exponent 3.
    padded.resize(p, f);
    // No constants are passed, so each call opens its own row; rows are not shared between
    // exponentiations.
    const std::size_t row = add_gate(gate, {});
    connect(base, Target::wire(row, ExponentiationGate::wire_base()));
    for (std::size_t i = 0; i < p; ++i) connect(padded[i].target, Target::wire(row, ExponentiationGate::wire_power_bit(i)));
    return Target::wire(row, gate.wire_output());
}

Target CircuitBuilder::exp(Target base, Target exponent, std::size_t num_bits) {
    // num_bits little-endian bits of exponent; more than the row's power bits panics in
    // exp_from_bits.
    const auto bits = split_le(exponent, num_bits);
    return exp_from_bits(base, bits);
}

Target CircuitBuilder::exp_from_bits_const_base(GoldilocksField base, std::span<const BoolTarget> bits) {
    const Target base_t = constant(base);
    // Above the multiply-add threshold one gate row replaces a multiply-add per bit.
    if (bits.size() > arithmetic_capacity(config_)) return exp_from_bits(base_t, bits);
    Target product = one();
    GoldilocksField power = base;  // base^(2^i)
    for (const BoolTarget& bit : bits) {
        // arithmetic computes c0·x·y + c1·z, so this is product·(1 + bit·(power − 1)): a zero bit
        // keeps product and a one bit multiplies it by power. For base 3 and bits {1,0,1}, powers
        // 3, 9, 81 give product 1 → 3 → 3 → 243 = 3^5.
        product = arithmetic(power - GoldilocksField::one(), GoldilocksField::one(), product, bit.target, product);
        // The power is a known field constant, so it is squared natively and adds no row.
        power = power.square();
    }
    return product;
}

Target CircuitBuilder::exp_power_of_2(Target x, std::size_t k) {
    if (k <= arithmetic_capacity(config_)) {
        // Each step is 1·x·x + 0·x, a squaring, so k = 3 gives x^8.
        for (std::size_t i = 0; i < k; ++i) x = arithmetic(GoldilocksField::one(), GoldilocksField::zero(), x, x, x);
        return x;
    }
    std::vector<BoolTarget> bits;
    bits.reserve(k + 1);
    for (std::size_t i = 0; i < k; ++i) bits.push_back(false_target());
    // k zero bits and then a one form exponent 2^k; k + 1 bits must fit in the row's power bits or
    // exp_from_bits panics.
    bits.push_back(true_target());
    return exp_from_bits(x, bits);
}

ExtensionTarget CircuitBuilder::exp_u64_extension(ExtensionTarget base, std::uint64_t e) {
    const auto one_f = GoldilocksField::one();
    const auto zero_f = GoldilocksField::zero();
    // The addend z is multiplied by coefficient zero, so each call yields y·y or y·w; each call
    // also requests a fresh zero extension.
    auto square = [&](ExtensionTarget y) {
        const ExtensionTarget z = zero_extension();
        return arithmetic_extension(one_f, zero_f, y, y, z);
    };
    auto multiply = [&](ExtensionTarget y, ExtensionTarget w) {
        const ExtensionTarget z = zero_extension();
        return arithmetic_extension(one_f, zero_f, y, w, z);
    };
    switch (e) {
        case 0: return one_extension();
        case 1: return base;
        case 2: return square(base);
        case 3: {
            const std::array<ExtensionTarget, 3> terms{base, base, base};
            return mul_many_extension(terms);
        }
        default: break;
    }
    ExtensionTarget product = one_extension();
    ExtensionTarget current = base;
    // Here e ≥ 4, so bits is e's bit length, between 3 and 64.
    const int bits = 64 - std::countl_zero(e);
    for (int j = 0; j < bits; ++j) {
        // Squaring at the top of the loop, skipped for j = 0, avoids a squaring past the highest
        // bit. For e = 5 (binary 101): j = 0 product = base; j = 1 current = base^2 with bit 0; j
        // = 2 current = base^4 and product = base^5.
        if (j > 0) current = square(current);
        if ((e >> j) & 1) product = multiply(product, current);
    }
    return product;
}

ExtensionTarget CircuitBuilder::exp_extension_from_bits(ExtensionTarget base, std::span<const BoolTarget> bits) {
    const auto one_f = GoldilocksField::one();
    const auto zero_f = GoldilocksField::zero();
    const auto neg_one = GoldilocksField::neg_one();
    ExtensionTarget res = one_extension();
    for (const BoolTarget& b : bits) {
        const ExtensionTarget z = zero_extension();
        const ExtensionTarget mul = arithmetic_extension(one_f, zero_f, res, base, z);
        // The bit is lifted to an extension target so it can enter the extension multiply-adds.
        const ExtensionTarget b_ext = convert_to_ext(b.target);
        // tmp = b·res − res.
        const ExtensionTarget tmp = arithmetic_extension(one_f, neg_one, b_ext, res, res);
        // res becomes b·mul − b·res + res, which equals mul when b is 1 and keeps res when b is 0.
        res = arithmetic_extension(one_f, neg_one, b_ext, mul, tmp);
        const ExtensionTarget z2 = zero_extension();
        // base is squared on every iteration, the last one included, so bit i meets base^(2^i).
        base = arithmetic_extension(one_f, zero_f, base, base, z2);
    }
    return res;
}

}  // namespace trovek::plonk::circuit_builder
