// Barycentric interpolation against naive Lagrange interpolation.
#include "trovek/field/interpolation.hpp"

#include <gtest/gtest.h>

#include "trovek/field/tests/test_support.hpp"

namespace trovek::field {
namespace {

using F = GoldilocksField;
using E = QuadraticExtension;
using testing::expect_panic;

// Reference interpolation taken straight from the Lagrange formula, dividing each term by its
// denominator. It is quadratic in the point count and never touches barycentric weights.
template <class T>
T lagrange(const std::vector<std::pair<T, T>>& pts, T x) {
    T sum = T::zero();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        T num = T::one(), den = T::one();
        for (std::size_t j = 0; j < pts.size(); ++j) {
            if (j == i) continue;
            num *= x - pts[j].first;
            den *= pts[i].first - pts[j].first;
        }
        sum += pts[i].second * num / den;
    }
    return sum;
}

// Seeds differ per size and per role, so the node, value and query sets never coincide. The
// weights are computed once and reused for every query on that point set.
TEST(Interpolation, MatchesLagrange) {
    for (std::size_t n : {1, 2, 3, 8, 13}) {
        const auto xs = testing::random_ext_elements(n, 40 + n);
        const auto ys = testing::random_ext_elements(n, 60 + n);
        std::vector<std::pair<E, E>> pts;
        for (std::size_t i = 0; i < n; ++i) pts.emplace_back(xs[i], ys[i]);
        const auto w = barycentric_weights<E>(pts);
        for (const E x : testing::random_ext_elements(4, 80 + n)) {
            EXPECT_EQ(interpolate<E>(pts, x, w), lagrange(pts, x)) << n;
        }
        // At a point, exactly that point's y.
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(interpolate<E>(pts, pts[i].first, w), pts[i].second);
    }
    // A non-canonical representative of a point's x is that point.
    const std::vector<std::pair<E, E>> small = {{E(F(5)), E(F(50))}, {E(F(7)), E(F(70))}};
    // Evaluating at ORDER + 5 must land exactly on the node 5 and return its y, so the node match
    // compares residues and not stored words.
    EXPECT_EQ(interpolate<E>(small, E(F(F::ORDER + 5)), barycentric_weights<E>(small)), E(F(50)));
    // One point: constant.
    const std::vector<std::pair<E, E>> one = {{E(F(3)), E(F(9), F(1))}};
    // With one node the interpolant is that y everywhere, even at a query whose second component
    // is non-zero.
    EXPECT_EQ(interpolate<E>(one, E(F(100), F(5)), barycentric_weights<E>(one)), E(F(9), F(1)));
}

TEST(Interpolation, BaseWeights) {
    const auto xs = testing::random_elements(6, 1);
    std::vector<std::pair<F, F>> pts;
    for (std::size_t i = 0; i < xs.size(); ++i) pts.emplace_back(xs[i], F(i * i + 1));
    const auto w = barycentric_weights<F>(pts);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        F prod = F::one();
        for (std::size_t j = 0; j < pts.size(); ++j) {
            if (j != i) prod *= pts[i].first - pts[j].first;
        }
        // Each weight must be the inverse of the product of its node's differences to all the
        // other nodes.
        EXPECT_EQ(w[i] * prod, F::one());
    }
    const F x(987654321);
    EXPECT_EQ(interpolate<F>(pts, x, w), lagrange(pts, x));
}

TEST(Interpolation, Failures) {
    // Repeated x (0 and p are the same element).
    const std::vector<std::pair<F, F>> dup = {{F(0), F(1)}, {F(F::ORDER), F(2)}};
    // 0 and ORDER are the same node twice, so one difference is zero and computing the weights
    // panics on its inverse.
    expect_panic([&] { (void)barycentric_weights<F>(dup); }, "Tried to invert zero");
    const std::vector<std::pair<E, E>> pts = {{E(F(1)), E(F(1))}, {E(F(2)), E(F(2))}};
    const std::vector<E> short_weights = {E(F(1))};
    // A weight list shorter than the points panics at the first missing index and does not read
    // past the end.
    expect_panic([&] { (void)interpolate<E>(pts, E(F(5)), short_weights); },
                 "index out of bounds: the len is 1 but the index is 1");
}

}  // namespace
}  // namespace trovek::field
