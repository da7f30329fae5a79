/*
 * Tests the prover's quotient step against its defining identity. The quotient polynomials times
 * the vanishing polynomial Z_H must equal the alpha-combined constraints at a random extension
 * point. Those constraints are computed from the interpolants of the plain LDE oracle. Honest
 * Fibonacci and range-check traces satisfy the identity at two rates, and a single altered cell
 * breaks it. The Lagrange selector helper is checked inside and outside the subgroup, and a zero
 * rate must panic.
 */
#include "vindra/quotient.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "vindra/prover_steps.hpp"
#include "vindra/tests/lde_oracle.hpp"
#include "vindra/tests/test_util.hpp"
#include "vindra/tests/toy_starks.hpp"
#include "vindra/vanishing_poly.hpp"

namespace {

using namespace vindra;
using trovek::field::PolynomialCoeffs;
using trovek::field::PolynomialValues;
using vindra::testing::FibonacciStark;
using vindra::testing::LdeOracle;
using vindra::testing::RangeCheckStark;
using trovek::field::QuadraticExtension;
using F = trovek::field::GoldilocksField;
using FE = QuadraticExtension;

// Evaluates a base-field polynomial at an extension point by Horner's rule, from the top
// coefficient down.
FE eval_ext(const PolynomialCoeffs<F>& p, FE x) {
    FE acc = FE::zero();
    for (std::size_t i = p.len(); i-- > 0;) acc = acc * x + FE(p.coeffs[i]);
    return acc;
}

std::vector<FE> eval_all(const LdeOracle& o, FE x) {
    std::vector<FE> out;
    for (const auto& p : o.polynomials) out.push_back(eval_ext(p, x));
    return out;
}

// q_c(zeta) * Z_H(zeta) must equal the combined constraints at zeta computed
// from the interpolated trace (and auxiliary) polynomials.
template <class S>
std::vector<bool> identity_holds(const S& stark, std::vector<PolynomialValues<F>> trace, std::vector<F> public_inputs,
                                 std::size_t rate_bits) {
    const std::size_t n = trace[0].len();
    const std::size_t degree_bits = trovek::util::log2_strict(n);
    const auto lookups = stark.lookups();
    const std::vector<F> challenges = {F(987654321), F(123456789)};
    const std::vector<F> alphas = {F(31337), F(4242)};
    // The lookup helper columns get their own oracle, and num_aux their count, only when the STARK
    // declares lookups. Otherwise a null oracle and no challenges are passed.
    std::optional<LdeOracle> aux;
    std::size_t num_aux = 0;
    if (!lookups.empty()) {
        auto cols = prover::compute_lookup_helper_columns(lookups, challenges, trace, stark.constraint_degree());
        num_aux = cols->size();
        aux.emplace(std::move(*cols), rate_bits);
    }
    const LdeOracle oracle(trace, rate_bits);
    std::optional<std::span<const F>> lookup_challenges;
    if (aux) lookup_challenges = challenges;
    // One quotient polynomial is returned per alpha.
    const auto quotients = prover::compute_quotient_polys(stark, oracle, aux ? &*aux : nullptr, lookup_challenges,
                                                          lookups, public_inputs, alphas, degree_bits, num_aux,
                                                          rate_bits);
    EXPECT_EQ(quotients.size(), alphas.size());
    const FE zeta = vindra::testing::random_ext();
    // This is the next-row opening point: zeta times the generator of the order-n subgroup.
    const FE g_zeta = zeta * F::root_of_unity(degree_bits);
    const auto local = eval_all(oracle, zeta), next = eval_all(oracle, g_zeta);
    std::vector<FE> aux_local, aux_next;
    vanishing_poly::PointOpenings openings{local, next, std::nullopt, std::nullopt};
    if (aux) {
        aux_local = eval_all(*aux, zeta);
        aux_next = eval_all(*aux, g_zeta);
        openings.aux_values = aux_local;
        openings.aux_next_values = aux_next;
    }
    const auto vanishing = vanishing_poly::eval_vanishing_poly_at_point(
        stark, openings, public_inputs, lookups, lookup_challenges, alphas, degree_bits, zeta, num_aux);
    // Z_H(x) = x^n - 1, with n = 2^degree_bits.
    const FE z_h = zeta.exp_power_of_2(degree_bits) - FE::one();
    std::vector<bool> out;
    for (std::size_t c = 0; c < alphas.size(); ++c) {
        // Each quotient is expected to have 2n coefficients.
        EXPECT_EQ(quotients[c].len(), 2 * n);
        // Each alpha's quotient is compared on its own, so the result reports both combinations
        // separately.
        out.push_back(eval_ext(quotients[c], zeta) * z_h == vanishing[c]);
    }
    return out;
}

TEST(Quotient, TimesZhEqualsCombinedConstraintsAtRandomPoint) {
    // The identity must hold whatever the blowup of the LDE domain.
    for (std::size_t rate_bits : {1, 2}) {
        auto [trace, pis] = FibonacciStark::trace(4, F(2), F(3));
        EXPECT_EQ(identity_holds(FibonacciStark{}, trace, pis, rate_bits), std::vector<bool>(2, true));
        EXPECT_EQ(identity_holds(RangeCheckStark{}, RangeCheckStark::trace(5, 1), {}, rate_bits),
                  std::vector<bool>(2, true));
    }
}

TEST(Quotient, BrokenTracesBreakTheIdentity) {
    auto [trace, pis] = FibonacciStark::trace(4, F(2), F(3));
    // This changes cell 7 of column 3 in the 16-row trace.
    trace[3].values[7] += F::one();
    EXPECT_EQ(identity_holds(FibonacciStark{}, trace, pis, 1), std::vector<bool>(2, false));
    auto lookup_trace = RangeCheckStark::trace(4, 2);
    // This is the cell that the lookup tests read as a frequency. The helper columns are
    // recomputed from the altered trace inside identity_holds.
    lookup_trace[2].values[0] += F::one();
    EXPECT_EQ(identity_holds(RangeCheckStark{}, lookup_trace, {}, 1), std::vector<bool>(2, false));
}

TEST(Quotient, RateZeroIsRefused) {
    auto [trace, pis] = FibonacciStark::trace(3, F(2), F(3));
    const LdeOracle oracle(trace, 0);
    const std::vector<F> alphas = {F(3)};
    platform::testing::expect_panic(
        [&] {
            // With rate bits 0 the LDE domain is no larger than the trace, too small for the
            // constraint degree, so the computation panics.
            prover::compute_quotient_polys(FibonacciStark{}, oracle, static_cast<const LdeOracle*>(nullptr),
                                           std::nullopt, {}, pis, alphas, 3, 0, 0);
        },
        "Having constraints of degree higher than the rate is not supported yet.");
}

TEST(LagrangeSelectors, NativeValues) {
    const std::size_t log_n = 3;
    const F g = F::root_of_unity(log_n);
    // Inside the subgroup, away from 1 and g^-1, both selectors vanish.
    const auto [a, b] = vanishing_poly::eval_l_0_and_l_last(log_n, FE(g.exp_u64(3)));
    EXPECT_EQ(a, FE::zero());
    EXPECT_EQ(b, FE::zero());
    // At the subgroup points of row 0 and of the last row, the function panics instead of
    // returning the selector value.
    platform::testing::expect_panic([&] { vanishing_poly::eval_l_0_and_l_last(log_n, FE::one()); },
                                    "Tried to invert zero");
    platform::testing::expect_panic([&] { vanishing_poly::eval_l_0_and_l_last(log_n, FE(g.inverse())); },
                                    "Tried to invert zero");
    // Subgroups larger than the field's two-adicity are refused.
    platform::testing::expect_panic([&] { vanishing_poly::eval_l_0_and_l_last(34, FE(F(5))); },
                                    "assertion failed: n_log <= Self::TWO_ADICITY");
    // Outside: the interpolants of the two selector columns.
    const FE x = vindra::testing::random_ext();
    const auto [l0, ll] = vanishing_poly::eval_l_0_and_l_last(log_n, x);
    // Off the subgroup the results equal the interpolants of the length-8 columns that hold a
    // single one at row 0 and at row 7.
    EXPECT_EQ(l0, eval_ext(PolynomialValues<F>::selector(8, 0).ifft(), x));
    EXPECT_EQ(ll, eval_ext(PolynomialValues<F>::selector(8, 7).ifft(), x));
}

}  // namespace
