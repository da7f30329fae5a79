/*
 * Tests the verifier's column evaluation. eval_columns_at_zeta_and_next must match inverse-FFT
 * interpolation evaluated by Horner's rule at zeta and at zeta * g. At subgroup points it must
 * return the trace values exactly, and it must handle constant and empty inputs. It must panic on
 * a column whose length is not a power of two and on a degree above the field's two-adicity.
 */
#include "vindra/verifier.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "vindra/tests/test_util.hpp"

namespace {

using namespace vindra::verifier;
using F = GoldilocksField;
using FE = QuadraticExtension;

// Returns count columns, each holding n random base-field values.
std::vector<PolynomialValues<F>> random_columns(std::size_t count, std::size_t n) {
    std::vector<PolynomialValues<F>> out;
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(F::rand_vec(n));
    return out;
}

// Interpolation by inverse FFT and Horner's rule in the extension.
FE horner_at(PolynomialValues<F> column, FE x) {
    const auto coeffs = std::move(column).ifft();
    FE acc = FE::zero();
    // Horner's rule runs from the highest coefficient down: coefficients [c0, c1, c2] give ((c2) x
    // + c1) x + c0.
    for (std::size_t i = coeffs.len(); i-- > 0;) acc = acc * x + FE(coeffs.coeffs[i]);
    return acc;
}

TEST(EvalColumns, BarycentricMatchesInterpolation) {
    // Sizes across the chunk boundary of the norm inversion.
    for (std::size_t degree_bits : {0, 1, 3, 10, 11}) {
        const std::size_t n = std::size_t{1} << degree_bits;
        const auto columns = random_columns(3, n);
        const FE zeta = vindra::testing::random_ext();
        const auto [at_zeta, at_next] = eval_columns_at_zeta_and_next(columns, zeta, degree_bits);
        const F g = F::root_of_unity(degree_bits);
        for (std::size_t j = 0; j < columns.size(); ++j) {
            EXPECT_EQ(at_zeta[j], horner_at(columns[j], zeta)) << degree_bits;
            // Row i + 1 sits at the point g^(i+1), so the next-row value is the interpolant
            // evaluated at zeta * g.
            EXPECT_EQ(at_next[j], horner_at(columns[j], zeta * g)) << degree_bits;
        }
    }
}

TEST(EvalColumns, SubgroupPointsConstantsAndEmpty) {
    const std::size_t degree_bits = 4;
    const auto columns = random_columns(2, 16);
    const F g = F::root_of_unity(degree_bits);
    // At x = g^i the result must equal row i exactly. At i = 15 the next-row value wraps to row 0.
    for (std::size_t i : {0, 5, 15}) {
        const auto [at, next] = eval_columns_at_zeta_and_next(columns, FE(g.exp_u64(i)), degree_bits);
        EXPECT_EQ(at[1], FE(columns[1].values[i]));
        EXPECT_EQ(next[1], FE(columns[1].values[(i + 1) % 16]));
    }
    const std::vector<PolynomialValues<F>> constant = {PolynomialValues<F>(std::vector<F>(16, F(42)))};
    // Forty-two on all 16 rows interpolates to the constant polynomial 42, whatever zeta is.
    EXPECT_EQ(eval_columns_at_zeta_and_next(constant, vindra::testing::random_ext(), degree_bits).first[0], FE(F(42)));
    const auto [a, b] = eval_columns_at_zeta_and_next({}, vindra::testing::random_ext(), degree_bits);
    EXPECT_TRUE(a.empty() && b.empty());

    const std::vector<PolynomialValues<F>> three = {PolynomialValues<F>(std::vector<F>(3, F(1)))};
    const auto points = F::power_of_two_subgroup(2);
    // A column of 3 values does not have power-of-two length, so evaluating it must panic with the
    // given message.
    platform::testing::expect_panic([&] { eval_columns_at_point(three, FE(F(5)), points); }, "Not a power of two: 3");
    // 33 exceeds the Goldilocks field's two-adicity of 32, so no root of unity of that order
    // exists.
    platform::testing::expect_panic([&] { eval_columns_at_zeta_and_next(constant, FE(F(5)), 33); },
                                    "assertion failed: n_log <= Self::TWO_ADICITY");
}

}  // namespace
