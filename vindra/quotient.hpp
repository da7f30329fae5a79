// The quotient polynomials of a STARK: for every constraint-combination
// challenge, the combined constraints divided by Z_H(x) = x^n - 1, evaluated on
// the coset COSET_SHIFT * <w_2n> and interpolated back to 2n coefficients.
//
// Trace and auxiliary values are read from the commitments' stored
// low-degree extensions at stride `step` (point i of the quotient coset is LDE
// row i * step; its successor g x is point i + 2); nothing is re-extended per
// point. Z_H takes only two values on the coset, so the divisions become
// multiplications by one of two precomputed inverses. The point loop runs on
// the pool, each point with its own consumer, frame and lookup views; no
// allocation happens per point.
//
// Oracle is any committed batch with get_lde_values(index, step) returning
// the row at LDE position index * step (salt left out) as a contiguous range.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/field/zero_poly_coset.hpp"
#include "vindra/constraint_consumer.hpp"
#include "vindra/lookup.hpp"
#include "vindra/stark.hpp"

namespace vindra::prover {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialCoeffs;
using trovek::field::PolynomialValues;

namespace detail {
inline std::size_t ceil_log2(std::size_t n) {
    std::size_t k = 0;
    while ((std::size_t{1} << k) < n) ++k;
    return k;
}
constexpr std::size_t QUOTIENT_POINTS_PER_TASK = 256;
}  // namespace detail

// num_challenges polynomials (one per alpha), each with 2n coefficients.
// A missing auxiliary oracle while lookup challenges are given, or fewer than
// num_lookup_columns auxiliary values, is an internal failure.
template <stark::Stark S, class Oracle>
std::vector<PolynomialCoeffs<GoldilocksField>> compute_quotient_polys(
    const S& stark, const Oracle& trace_commitment, const Oracle* auxiliary_commitment,
    std::optional<std::span<const GoldilocksField>> lookup_challenges, std::span<const lookup::Lookup> lookups,
    std::span<const GoldilocksField> public_inputs, std::span<const GoldilocksField> alphas, std::size_t degree_bits,
    std::size_t num_lookup_columns, std::size_t rate_bits) {
    using F = GoldilocksField;
    const std::size_t degree = std::size_t{1} << degree_bits;
    const std::size_t quotient_degree_bits = detail::ceil_log2(stark::quotient_degree_factor(stark));
    if (quotient_degree_bits > rate_bits) {
        platform::panic("Having constraints of degree higher than the rate is not supported yet.");
    }
    const std::size_t step = std::size_t{1} << (rate_bits - quotient_degree_bits);
    const std::size_t next_step = std::size_t{1} << quotient_degree_bits;
    const std::size_t size = degree << quotient_degree_bits;

    const auto lagrange_first = PolynomialValues<F>::selector(degree, 0).lde_onto_coset(quotient_degree_bits);
    const auto lagrange_last = PolynomialValues<F>::selector(degree, degree - 1).lde_onto_coset(quotient_degree_bits);
    const trovek::field::ZeroPolyOnCoset z_h(degree_bits, quotient_degree_bits);
    const F coset_generator = F::root_of_unity(degree_bits + quotient_degree_bits);
    const F last = F::root_of_unity(degree_bits).inverse();
    const std::size_t num_challenges = alphas.size();
    const std::size_t constraint_degree = stark.constraint_degree();
    if (lookup_challenges && auxiliary_commitment == nullptr) {
        platform::panic("called `Option::unwrap()` on a `None` value");
    }

    std::vector<std::vector<F>> columns(num_challenges, std::vector<F>(size));
    platform::pool::for_each_chunk(size, detail::QUOTIENT_POINTS_PER_TASK, [&](std::size_t begin, std::size_t end) {
        F x = F::coset_shift() * coset_generator.exp_u64(begin);
        for (std::size_t i = begin; i < end; ++i, x *= coset_generator) {
            const std::size_t i_next = (i + next_step) % size;
            constraint_consumer::ConstraintConsumer<F> consumer(alphas, x - last, lagrange_first.values[i],
                                                                lagrange_last.values[i]);
            const auto local = std::span<const F>(trace_commitment.get_lde_values(i, step));
            const auto next = std::span<const F>(trace_commitment.get_lde_values(i_next, step));
            const auto frame = stark::Frame<S, F, F>::from_values(local, next, public_inputs);
            stark.eval_constraints_packed(frame, consumer);
            if (lookup_challenges) {
                const auto aux_local = std::span<const F>(auxiliary_commitment->get_lde_values(i, step));
                const auto aux_next = std::span<const F>(auxiliary_commitment->get_lde_values(i_next, step));
                if (aux_local.size() < num_lookup_columns || aux_next.size() < num_lookup_columns) {
                    lookup::detail::index_out_of_bounds(std::min(aux_local.size(), aux_next.size()),
                                                        num_lookup_columns);
                }
                lookup::LookupCheckVars<F> vars{aux_local.first(num_lookup_columns),
                                                aux_next.first(num_lookup_columns), *lookup_challenges};
                lookup::eval_packed_lookups_generic<F>(lookups, frame, vars, constraint_degree, consumer);
            }
            const F z_h_inverse = z_h.eval_inverse(i);
            const auto acc = consumer.accumulator_values();
            for (std::size_t c = 0; c < num_challenges; ++c) columns[c][i] = acc[c] * z_h_inverse;
        }
    });

    return platform::pool::map(num_challenges, [&](std::size_t c) {
        auto coeffs = PolynomialValues<F>(std::move(columns[c])).coset_ifft(F::coset_shift());
        return coeffs;
    });
}

}  // namespace vindra::prover
