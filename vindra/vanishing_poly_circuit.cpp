/*
 * Builds recursion-circuit targets for the vanishing polynomial's preamble. From the degree-bits
 * target, subgroup_targets_circuit computes n = 2^degree_bits, the generator g and z_h = x^n - 1
 * inside the circuit. It then passes them as extension targets to eval_l_0_and_l_last_circuit,
 * which divides z_h by n(x - 1) and by n(g x - 1), and it finishes with z_last = x - g^-1.
 */
#include "vindra/vanishing_poly_circuit.hpp"

namespace vindra::vanishing_poly {

using trovek::field::GoldilocksField;

std::pair<ExtensionTarget, ExtensionTarget> eval_l_0_and_l_last_circuit(CircuitBuilder& builder, ExtensionTarget n,
                                                                        ExtensionTarget g, ExtensionTarget x,
                                                                        ExtensionTarget z_x) {
    const GoldilocksField one_f = GoldilocksField::one();
    const GoldilocksField neg_one = GoldilocksField::neg_one();
    const ExtensionTarget one = builder.one_extension();
    // d0 = 1*n*x + (-1)*n = n(x - 1).
    const ExtensionTarget d0 = builder.arithmetic_extension(one_f, neg_one, n, x, n);
    const ExtensionTarget t = builder.arithmetic_extension(one_f, neg_one, g, x, one);
    ExtensionTarget zero = builder.zero_extension();
    // t already holds g x - 1 and the addend is weighted by zero, so d1 = n(g x - 1).
    const ExtensionTarget d1 = builder.arithmetic_extension(one_f, GoldilocksField::zero(), n, t, zero);
    // Zero is requested anew before each division, which keeps the builder-call order that the
    // circuit layout is made of.
    zero = builder.zero_extension();
    const ExtensionTarget l_0 = builder.div_add_extension(z_x, d0, zero);
    zero = builder.zero_extension();
    const ExtensionTarget l_last = builder.div_add_extension(z_x, d1, zero);
    return {l_0, l_last};
}

SubgroupTargets subgroup_targets_circuit(CircuitBuilder& builder, ExtensionTarget x, std::size_t max_degree_bits,
                                         Target degree_bits) {
    const GoldilocksField one_f = GoldilocksField::one();
    const GoldilocksField neg_one = GoldilocksField::neg_one();
    builder.one_extension();
    const Target two = builder.constant(GoldilocksField(2));
    const Target n = builder.exp(two, degree_bits, max_degree_bits + 1);
    // The bits of n drive the computation of x^n, and max_degree_bits + 1 bits are enough to hold
    // 2^max_degree_bits.
    const auto n_bits = builder.split_le(n, max_degree_bits + 1);
    const ExtensionTarget x_n = builder.exp_extension_from_bits(x, n_bits);
    const ExtensionTarget one = builder.one_extension();
    const ExtensionTarget z_h = builder.arithmetic_extension(one_f, neg_one, one, x_n, one);
    const ExtensionTarget n_ext = builder.convert_to_ext(n);
    const Target c32 = builder.constant(GoldilocksField(32));
    const Target c1 = builder.constant(one_f);
    // e = 32 - degree_bits, so g = root^(2^e) has order 2^degree_bits; for degree_bits = 3, e = 29
    // and g has order 8.
    const Target e = builder.arithmetic(one_f, neg_one, c32, c1, degree_bits);
    const Target s = builder.exp(two, e, 32);
    const Target root = builder.constant(GoldilocksField(TWO_ADIC_ROOT));
    const Target g = builder.exp(root, s, 32);
    const ExtensionTarget g_ext = builder.convert_to_ext(g);
    const auto [l_0, l_last] = eval_l_0_and_l_last_circuit(builder, n_ext, g_ext, x, z_h);
    ExtensionTarget one_again = builder.one_extension();
    const ExtensionTarget zero = builder.zero_extension();
    // last = 1 / g + 0 = g^-1, the point of the last row.
    const ExtensionTarget last = builder.div_add_extension(one_again, g_ext, zero);
    one_again = builder.one_extension();
    const ExtensionTarget z_last = builder.arithmetic_extension(one_f, neg_one, one_again, x, last);
    return {z_h, l_0, l_last, z_last};
}

}  // namespace vindra::vanishing_poly
