// The combined constraints of a STARK at one extension point, from opened
// values: the first-row and last-row Lagrange selectors at the point, and the
// native extension-field evaluation of the AIR and logUp constraints. The
// prover uses it at the transcript-binding point; the test verifier at zeta.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "vindra/constraint_consumer.hpp"
#include "vindra/lookup.hpp"
#include "vindra/stark.hpp"

namespace vindra::vanishing_poly {

using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;

// (l_0(x), l_last(x)) = ((x^n - 1) / (n (x - 1)), (x^n - 1) / (n (g x - 1)))
// for n = 2^log_n and g the subgroup generator. log_n above 33 is the internal
// failure "assertion failed: n_log <= Self::TWO_ADICITY"; x = 1 or x = g^-1
// makes a denominator zero ("Tried to invert zero").
std::pair<QuadraticExtension, QuadraticExtension> eval_l_0_and_l_last(std::size_t log_n, QuadraticExtension x);

// Opened values at one point x and at g x.
struct PointOpenings {
    std::span<const QuadraticExtension> local_values;
    std::span<const QuadraticExtension> next_values;
    std::optional<std::span<const QuadraticExtension>> aux_values;
    std::optional<std::span<const QuadraticExtension>> aux_next_values;
};

// One accumulator per alpha: the AIR constraints, then (with lookup
// challenges) the logUp constraints over the first num_lookup_columns
// auxiliary values. A missing auxiliary list with lookup challenges, or a
// shorter one, is an internal failure.
template <stark::Stark S>
std::vector<QuadraticExtension> eval_vanishing_poly_at_point(
    const S& stark, const PointOpenings& openings, std::span<const GoldilocksField> public_inputs,
    std::span<const lookup::Lookup> lookups, std::optional<std::span<const GoldilocksField>> lookup_challenges,
    std::span<const GoldilocksField> alphas, std::size_t degree_bits, QuadraticExtension x,
    std::size_t num_lookup_columns) {
    using FE = QuadraticExtension;
    const auto [l_0, l_last] = eval_l_0_and_l_last(degree_bits, x);
    const FE last(GoldilocksField::root_of_unity(degree_bits).inverse());
    std::vector<FE> lifted_alphas;
    for (const auto a : alphas) lifted_alphas.push_back(FE(a));
    constraint_consumer::ConstraintConsumer<FE> consumer(lifted_alphas, x - last, l_0, l_last);
    std::vector<FE> lifted_inputs;
    for (const auto p : public_inputs) lifted_inputs.push_back(FE(p));
    const auto frame = stark::Frame<S, FE, FE>::from_values(openings.local_values, openings.next_values, lifted_inputs);
    stark.eval_constraints_packed(frame, consumer);
    if (lookup_challenges) {
        if (!openings.aux_values || !openings.aux_next_values) {
            platform::panic("called `Option::unwrap()` on a `None` value");
        }
        const auto aux = *openings.aux_values;
        const auto aux_next = *openings.aux_next_values;
        if (aux.size() < num_lookup_columns || aux_next.size() < num_lookup_columns) {
            lookup::detail::index_out_of_bounds(std::min(aux.size(), aux_next.size()), num_lookup_columns);
        }
        lookup::LookupCheckVars<FE> vars{aux.first(num_lookup_columns), aux_next.first(num_lookup_columns),
                                         *lookup_challenges};
        lookup::eval_packed_lookups_generic<FE>(lookups, frame, vars, stark.constraint_degree(), consumer);
    }
    return std::move(consumer).accumulators();
}

}  // namespace vindra::vanishing_poly
