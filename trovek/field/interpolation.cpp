// Barycentric interpolation.
#include "trovek/field/interpolation.hpp"

#include "platform/panic.hpp"
#include "trovek/field/types.hpp"

namespace trovek::field {

// Each weight is the inverse of d_i = prod_{j != i} (x_i - x_j), built with O(n^2)
// multiplications. For x = 0, 1, 2 the products are d = [2, -1, 2], so the weights are [1/2, -1,
// 1/2].
template <class F>
std::vector<F> barycentric_weights(std::span<const std::pair<F, F>> points) {
    const std::size_t n = points.size();
    std::vector<F> d(n);
    for (std::size_t i = 0; i < n; ++i) {
        F prod = F::one();
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) prod *= points[i].first - points[j].first;
        }
        d[i] = prod;
    }
    // All n products are inverted together in one batch call, not with n separate inversions.
    return batch_multiplicative_inverse<F>(d);
}

template <class F>
F interpolate(std::span<const std::pair<F, F>> points, F x, std::span<const F> weights) {
    // A hit on a node returns its y directly. After this loop every x - x_i is non-zero, so the
    // inverses below cannot fail.
    for (const auto& [xi, yi] : points) {
        if (xi == x) return yi;
    }
    F l = F::one();
    for (const auto& [xi, yi] : points) l *= x - xi;
    F s = F::zero();
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The length is checked before the read, so a short weights span fails naming the index
        // instead of reading past its end.
        if (i >= weights.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", weights.size(), i);
        }
        s += weights[i] * (x - points[i].first).inverse() * points[i].second;
    }
    return l * s;
}

template std::vector<GoldilocksField> barycentric_weights(std::span<const std::pair<GoldilocksField, GoldilocksField>>);
template std::vector<QuadraticExtension> barycentric_weights(
    std::span<const std::pair<QuadraticExtension, QuadraticExtension>>);
template GoldilocksField interpolate(std::span<const std::pair<GoldilocksField, GoldilocksField>>, GoldilocksField,
                                     std::span<const GoldilocksField>);
template QuadraticExtension interpolate(std::span<const std::pair<QuadraticExtension, QuadraticExtension>>,
                                        QuadraticExtension, std::span<const QuadraticExtension>);

}  // namespace trovek::field
