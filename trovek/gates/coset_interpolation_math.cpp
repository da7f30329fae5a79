/*
 * Sizes the coset interpolation gate, computes its barycentric weights over the power-of-two
 * subgroup, and runs the chunk step in the extension field and in the extension algebra. Both step
 * functions check their slices, then fold in the points one at a time. Calling them on consecutive
 * chunks, each starting from the previous pair, therefore equals one call over all points.
 */
#include "trovek/gates/coset_interpolation_math.hpp"

#include "trovek/field/interpolation.hpp"

namespace trovek::gates::coset_interpolation {

CosetShape shape_with_max_degree(std::size_t subgroup_bits, std::size_t max_degree) {
    if (max_degree < 2) platform::panic("need at least quadratic constraints");
    if (subgroup_bits > GoldilocksField::TWO_ADICITY) {
        platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    }
    // n - 2 below would wrap for a single point.
    if (subgroup_bits == 0) platform::panic("assertion failed: subgroup_bits >= 1");
    const std::size_t n = std::size_t{1} << subgroup_bits;
    // For n = 8, m = 4: q = 6/3 = 2 and d = 6/3 + 2 = 4. For n = 16, m = 8: q = 2 but d = 14/3 + 2
    // = 6, the smallest degree for which two intermediates still cover d + q(d − 1) = 16 points.
    const std::size_t q = (n - 2) / (max_degree - 1);
    const std::size_t d = (n - 2) / (q + 1) + 2;
    return CosetShape{subgroup_bits, d};
}

std::vector<GoldilocksField> subgroup_barycentric_weights(std::size_t subgroup_bits) {
    const auto domain = GoldilocksField::power_of_two_subgroup(subgroup_bits);
    std::vector<std::pair<GoldilocksField, GoldilocksField>> points;
    points.reserve(domain.size());
    // Each subgroup element is paired with a zero value; the weights in the header's formula
    // depend only on the points.
    for (const auto x : domain) points.emplace_back(x, GoldilocksField::zero());
    return field::barycentric_weights<GoldilocksField>(points);
}

namespace {
void check_slices(std::size_t a, std::size_t b, std::size_t c) {
    if (a == 0) platform::panic("assertion failed: !domain.is_empty()");
    if (a != b || a != c) platform::panic("assertion failed: domain.len() == values.len() && domain.len() == barycentric_weights.len()");
}
}  // namespace

std::pair<QuadraticExtension, QuadraticExtension> partial_interpolate(std::span<const GoldilocksField> domain,
                                                                      std::span<const QuadraticExtension> values,
                                                                      std::span<const GoldilocksField> weights,
                                                                      QuadraticExtension x,
                                                                      QuadraticExtension initial_eval,
                                                                      QuadraticExtension initial_prod) {
    check_slices(domain.size(), values.size(), weights.size());
    QuadraticExtension eval = initial_eval;
    QuadraticExtension prod = initial_prod;
    for (std::size_t k = 0; k < domain.size(); ++k) {
        // term is x − x_k, with x_k embedded in the extension.
        const QuadraticExtension term = x - QuadraticExtension(domain[k]);
        const QuadraticExtension weighted = values[k] * weights[k];
        // eval must use prod before it is updated. From (0, 1) over x_0, x_1 this gives eval =
        // w_0v_0(x − x_1) + w_1v_1(x − x_0) and prod = (x − x_0)(x − x_1).
        eval = eval * term + weighted * prod;
        prod = prod * term;
    }
    return {eval, prod};
}

std::pair<ExtensionAlgebra, ExtensionAlgebra> partial_interpolate_ext_algebra(
    std::span<const GoldilocksField> domain, std::span<const ExtensionAlgebra> values,
    std::span<const GoldilocksField> weights, ExtensionAlgebra x, ExtensionAlgebra initial_eval,
    ExtensionAlgebra initial_prod) {
    check_slices(domain.size(), values.size(), weights.size());
    ExtensionAlgebra eval = initial_eval;
    ExtensionAlgebra prod = initial_prod;
    for (std::size_t k = 0; k < domain.size(); ++k) {
        ExtensionAlgebra term = x;
        // Lowering only the lowest coordinate subtracts x_k embedded in the algebra, as in the
        // field version.
        term.e0.c0 = term.e0.c0 - domain[k];
        const ExtensionAlgebra weighted = values[k].scalar_mul(QuadraticExtension(weights[k]));
        eval = eval * term + weighted * prod;
        prod = prod * term;
    }
    return {eval, prod};
}

}  // namespace trovek::gates::coset_interpolation
