/*
 * Precomputes Z_H on the LDE coset as its rate distinct values and their inverses, all in the
 * constructor, so that each later lookup costs one index.
 */
#include "trovek/field/zero_poly_coset.hpp"

#include "trovek/field/types.hpp"

namespace trovek::field {

ZeroPolyOnCoset::ZeroPolyOnCoset(std::size_t n_log, std::size_t rate_bits) {
    const GoldilocksField gn = GoldilocksField::coset_shift().exp_power_of_2(n_log);
    const GoldilocksField v = GoldilocksField::root_of_unity(rate_bits);
    rate = std::size_t{1} << rate_bits;
    evals = powers(v).take(rate);
    // Turns each v^i into g^n v^i - 1; for example, rate_bits = 1 gives v = -1 and the two values
    // g^n - 1 and -g^n - 1.
    for (GoldilocksField& e : evals) e = gn * e - GoldilocksField::one();
    inverses = GoldilocksField::batch_multiplicative_inverse(evals);
    n = GoldilocksField::two().exp_u64(n_log);
}

GoldilocksField ZeroPolyOnCoset::eval_l_0(std::size_t i, GoldilocksField x) const {
    // This costs one inversion per call, unlike eval, which only reads from a table.
    return eval(i) * (n * (x - GoldilocksField::one())).inverse();
}

}  // namespace trovek::field
