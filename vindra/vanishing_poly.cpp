/*
 * Evaluates the first-row and last-row Lagrange selectors at an extension point, sharing the
 * numerator x^n - 1 between the two.
 */
#include "vindra/vanishing_poly.hpp"

#include <array>

namespace vindra::vanishing_poly {

std::pair<QuadraticExtension, QuadraticExtension> eval_l_0_and_l_last(std::size_t log_n, QuadraticExtension x) {
    const QuadraticExtension g = QuadraticExtension::root_of_unity(log_n);
    const QuadraticExtension z = x.exp_power_of_2(log_n) - QuadraticExtension::one();
    const QuadraticExtension n(trovek::field::GoldilocksField(std::uint64_t{1} << log_n));
    const std::array<QuadraticExtension, 2> denominators = {n * (x - QuadraticExtension::one()),
                                                            n * (g * x - QuadraticExtension::one())};
    // One batch inversion serves both denominators, and a zero one, at x = 1 or x = g^-1, fails
    // here.
    const auto inverses = QuadraticExtension::batch_multiplicative_inverse(denominators);
    return {z * inverses[0], z * inverses[1]};
}

}  // namespace vindra::vanishing_poly
