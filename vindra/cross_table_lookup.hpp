// Cross-table lookups: the per-table records and checks that tie columns of
// one STARK table to another. Every STARK of this system is a single table,
// so the prover passes no cross-table data: no auxiliary polynomial, no
// opening and no constraint comes from here. The pieces stay so that a
// multi-table STARK keeps the same proof shape rules.
//
// Each record holds one lookup's running sum Z for one challenge; Z runs from
// the last row upwards: z = z' + term on every row but the last, z = term on
// the last row, with term = sum of helper values, f0/c0 + f1/c1 or f0/c0.
// Position in the auxiliary oracle: the logUp columns, then the helper
// polynomials of every record, then the Z polynomial of every record.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/panic.hpp"
#include "vindra/lookup.hpp"

namespace vindra::cross_table_lookup {

using lookup::Column;
using lookup::F;
using lookup::Filter;
using lookup::GrandProductChallenge;
using trovek::field::PolynomialValues;

struct CtlZData {
    std::vector<PolynomialValues<F>> helper_polys;
    PolynomialValues<F> z_poly;
    GrandProductChallenge<F> challenge;
    std::vector<std::vector<Column>> columns;
    std::vector<Filter> filters;
};

template <class P>
struct CtlCheckVars {
    std::vector<P> helper_values;
    P z_value;
    P z_next_value;
    GrandProductChallenge<F> challenge;
    std::vector<std::vector<Column>> columns;
    std::vector<Filter> filters;
};

// None for none; otherwise every record's helper polynomials in order, then
// every record's Z.
inline std::optional<std::vector<PolynomialValues<F>>> get_ctl_auxiliary_polys(
    const std::optional<std::vector<CtlZData>>& data) {
    if (!data) return std::nullopt;
    std::vector<PolynomialValues<F>> out;
    for (const auto& d : *data) out.insert(out.end(), d.helper_polys.begin(), d.helper_polys.end());
    for (const auto& d : *data) out.push_back(d.z_poly);
    return out;
}

// The checks of every record, in list order: the last-row constraint, then
// the transition constraint.
template <class P, class Consumer>
void eval_cross_table_lookup_checks(std::span<const P> local, std::span<const P> next,
                                    std::span<const CtlCheckVars<P>> vars, Consumer& consumer,
                                    std::size_t constraint_degree) {
    for (const auto& v : vars) {
        if (v.columns.empty()) platform::panic("index out of bounds: the len is 0 but the index is 0");
        std::vector<std::vector<P>> evals;
        evals.reserve(v.columns.size());
        for (const auto& entry : v.columns) {
            std::vector<P> e;
            e.reserve(entry.size());
            for (const Column& c : entry) e.push_back(c.eval_with_next(local, next));
            evals.push_back(std::move(e));
        }
        const auto combine = [&](std::size_t j) { return v.challenge.template combine<P>(std::span<const P>(evals[j])); };
        const auto filter = [&](std::size_t j) {
            return lookup::detail::at(std::span<const Filter>(v.filters), j).eval_filter(local, next);
        };
        if (!v.helper_values.empty()) {
            lookup::constrain_helper_columns<P>(evals.size(), std::span<const std::vector<P>>(evals), v.filters, local,
                                                next, std::span<const P>(v.helper_values), constraint_degree,
                                                v.challenge, consumer);
            P h = P::zero();
            for (const P& x : v.helper_values) h = h + x;
            consumer.constraint_last_row(v.z_value - h);
            consumer.constraint_transition(v.z_value - v.z_next_value - h);
        } else if (evals.size() >= 2) {
            const P c0 = combine(0);
            const P c1 = combine(1);
            const P f0 = filter(0);
            const P f1 = filter(1);
            consumer.constraint_last_row(c0 * c1 * v.z_value - f0 * c1 - f1 * c0);
            consumer.constraint_transition(c0 * c1 * (v.z_value - v.z_next_value) - f0 * c1 - f1 * c0);
        } else {
            const P c0 = combine(0);
            const P f0 = filter(0);
            consumer.constraint_last_row(c0 * v.z_value - f0);
            consumer.constraint_transition(c0 * (v.z_value - v.z_next_value) - f0);
        }
    }
}

}  // namespace vindra::cross_table_lookup
