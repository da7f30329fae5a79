// logUp lookups: descriptions, challenges, helper columns and their native
// constraints.
//
// For a lookup with looking values f_1 .. f_n (each weighted by a filter), a
// table column t, a multiplicity column m and a challenge x, the argument shows
//   sum_r sum_k filter_k(r) / (x + f_k(r)) = sum_r m(r) / (x + t(r)).
// Looking values are batched constraint_degree - 1 = 2 per helper column
// h_j(r) = sum over the chunk of filter(r) / (x + f(r)); the table side goes
// straight into the running-sum column Z: Z(0) = 0,
// Z(r + 1) = Z(r) + sum_j h_j(r) - m(r) / (x + t(r)). The running-sum
// constraint also holds on the last row, whose next row is row 0 (Z = 0), which
// forces the whole sum to vanish.
//
// Auxiliary column layout (prover, constraints, openings and the FRI instance
// all rely on it): lookup by lookup, challenge by challenge, ceil(n / 2)
// helper columns and then Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "platform/error.hpp"
#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/iop/challenger.hpp"

namespace vindra::lookup {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;
using F = GoldilocksField;

namespace detail {
[[noreturn]] void index_out_of_bounds(std::size_t len, std::size_t index);

template <class P>
const P& at(std::span<const P> xs, std::size_t i) {
    if (i >= xs.size()) index_out_of_bounds(xs.size(), i);
    return xs[i];
}
}  // namespace detail

// A linear combination of trace cells of the current and the next row plus a
// constant.
struct Column {
    std::vector<std::pair<std::size_t, F>> local_terms;
    std::vector<std::pair<std::size_t, F>> next_terms;
    F constant = F::zero();

    // local_terms = [(i, 1)].
    static Column single(std::size_t i);
    // One single column per index, in order.
    static std::vector<Column> singles(std::span<const std::size_t> indices);
    // Singles over [begin, end).
    static std::vector<Column> singles_range(std::size_t begin, std::size_t end);
    // No terms, constant c.
    static Column constant_column(F c);
    // sum c_i * col_i + constant over the current row; an empty combination is
    // the internal failure "assertion failed: !v.is_empty()".
    static Column linear_combination_with_constant(std::vector<std::pair<std::size_t, F>> terms, F constant);
    static Column linear_combination(std::vector<std::pair<std::size_t, F>> terms) {
        return linear_combination_with_constant(std::move(terms), F::zero());
    }

    // The indices of local_terms, then of next_terms (repetitions kept).
    std::vector<std::size_t> relevant_columns() const;

    // The value on a row pair; a column index beyond a row is an index failure.
    template <class P>
    P eval_with_next(std::span<const P> local, std::span<const P> next) const {
        P acc = P::zero();
        for (const auto& [c, coeff] : local_terms) acc = acc + detail::at(local, c) * coeff;
        for (const auto& [c, coeff] : next_terms) acc = acc + detail::at(next, c) * coeff;
        return acc + P(constant);
    }
    // The value from the current row only (next-row terms ignored).
    template <class P>
    P eval(std::span<const P> local) const {
        P acc = P::zero();
        for (const auto& [c, coeff] : local_terms) acc = acc + detail::at(local, c) * coeff;
        return acc + P(constant);
    }

    // The value on every row of a column-major table; n = length of table[0].
    // A local-term column shorter than n (a dropped column of the sparse trace)
    // contributes to its first rows only; next-row terms need full columns.
    std::vector<F> eval_all_rows(std::span<const PolynomialValues<F>> table) const;
};

// The weight of a looking value on a row: sum of products plus linear terms.
struct Filter {
    std::vector<std::pair<Column, Column>> products;
    std::vector<Column> linear_terms;

    // One linear term.
    static Filter new_simple(Column c) { return Filter{{}, {std::move(c)}}; }
    // The always-on filter: the constant column 1.
    static Filter always() { return new_simple(Column::constant_column(F::one())); }
    // n copies of one filter.
    static std::vector<Filter> from_elem(const Filter& filter, std::size_t n) { return std::vector<Filter>(n, filter); }

    // Distinct indices, first occurrence kept: both columns of every product,
    // then every linear term.
    std::vector<std::size_t> relevant_columns() const;

    template <class P>
    P eval_filter(std::span<const P> local, std::span<const P> next) const {
        P acc = P::zero();
        for (const auto& [a, b] : products) acc = acc + a.eval_with_next(local, next) * b.eval_with_next(local, next);
        for (const auto& c : linear_terms) acc = acc + c.eval_with_next(local, next);
        return acc;
    }
    std::vector<F> eval_all_rows(std::span<const PolynomialValues<F>> table) const;
};

struct Lookup {
    std::vector<Column> columns;
    Column table;
    Column frequencies;
    std::vector<Filter> filters;

    // Distinct indices, first occurrence kept: looking columns, table,
    // frequencies, filters.
    std::vector<std::size_t> all_column_indices() const;
    // ceil(n / chunk) helper columns plus Z, chunk = constraint_degree - 1
    // (1 for degree 0).
    std::size_t num_helper_columns(std::size_t constraint_degree) const;
};

// Chunk size of the helper columns for a constraint degree: d - 1, or 1 when
// d = 0 (degree 1 gives 0, which the callers refuse).
inline std::size_t chunk_size(std::size_t constraint_degree) {
    return constraint_degree == 0 ? 1 : constraint_degree - 1;
}

// Number of auxiliary columns of a lookup list for num_challenges challenges.
std::size_t num_lookup_helper_columns(std::span<const Lookup> lookups, std::size_t constraint_degree,
                                      std::size_t num_challenges);

template <class T>
struct GrandProductChallenge {
    T beta;
    T gamma;

    // gamma + sum v_i beta^i, Horner from the last value; empty gives gamma.
    template <class P>
    P combine(std::span<const P> values) const {
        P acc = P::zero();
        for (std::size_t i = values.size(); i-- > 0;) acc = acc * P(beta) + values[i];
        return acc + P(gamma);
    }
    F combine_base(std::span<const F> values) const { return combine<F>(values); }
};

// n pairs, each beta then gamma, drawn from the transcript.
template <class H>
std::vector<GrandProductChallenge<F>> get_grand_product_challenge_set(
    trovek::iop::challenger::Challenger<H>& challenger, std::size_t n) {
    std::vector<GrandProductChallenge<F>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const F beta = challenger.get_challenge();
        const F gamma = challenger.get_challenge();
        out.push_back({beta, gamma});
    }
    return out;
}

// Per-point inputs of the lookup constraints: the first H auxiliary values at
// the point and at the next point, and the logUp challenges. Views.
template <class P>
struct LookupCheckVars {
    std::span<const P> local_values;
    std::span<const P> next_values;
    std::span<const F> challenges;
};

// A looking entry: the columns combined into one value, and its filter.
using LookingEntry = std::pair<std::vector<Column>, Filter>;

// One helper column per chunk of constraint_degree - 1 entries:
// h[r] = sum over the chunk of filter[r] / combine(values[r]). A denominator
// that vanishes on any row (selected or not) is the error value
// "Tried to invert zero: lookup denominator vanishes on row {}".
platform::Result<std::vector<PolynomialValues<F>>> get_helper_cols(std::span<const PolynomialValues<F>> trace,
                                                                   std::size_t degree,
                                                                   std::span<const LookingEntry> entries,
                                                                   GrandProductChallenge<F> challenge,
                                                                   std::size_t constraint_degree);

// The helper columns of one (lookup, challenge) with beta = 1 and
// gamma = challenge, followed by the running-sum column Z.
platform::Result<std::vector<PolynomialValues<F>>> lookup_helper_columns(const Lookup& lookup,
                                                                         std::span<const PolynomialValues<F>> trace,
                                                                         F challenge, std::size_t constraint_degree);

// The constraints of the general helper columns (entries of several columns,
// full challenge pairs): one constraint per helper value, chunks of
// constraint_degree - 1 entries.
template <class P, class Consumer>
void constrain_helper_columns(std::size_t num_entries, std::span<const std::vector<P>> entry_values,
                              std::span<const Filter> filters, std::span<const P> local, std::span<const P> next,
                              std::span<const P> helper_values, std::size_t constraint_degree,
                              const GrandProductChallenge<F>& challenge, Consumer& consumer) {
    const std::size_t s = chunk_size(constraint_degree);
    std::size_t i = 0;
    for (const P& h : helper_values) {
        const std::size_t len = std::min(s, num_entries - std::min(i, num_entries));
        if (len == 1) {
            const auto& v = detail::at(entry_values, i);
            const P c = challenge.template combine<P>(v);
            const P w = detail::at(filters, i).eval_filter(local, next);
            consumer.constraint(c * h - w);
        } else if (len == 2) {
            const P c0 = challenge.template combine<P>(std::span<const P>(detail::at(entry_values, i)));
            const P c1 = challenge.template combine<P>(std::span<const P>(detail::at(entry_values, i + 1)));
            const P w0 = detail::at(filters, i).eval_filter(local, next);
            const P w1 = detail::at(filters, i + 1).eval_filter(local, next);
            consumer.constraint(c0 * c1 * h - c1 * w0 - c0 * w1);
        } else {
            platform::panic("not yet implemented: Allow other constraint degrees");
        }
        i += len;
    }
}

// Every logUp constraint of every lookup and challenge, in layout order: per
// (lookup, challenge) the helper constraints in chunk order, Z = 0 on the first
// row, then the running-sum constraint (every row, the last included).
// P is the value type of the frame (base field on quotient rows, extension at
// the transcript-binding point).
template <class P, class Frame, class Consumer>
void eval_packed_lookups_generic(std::span<const Lookup> lookups, const Frame& frame, LookupCheckVars<P> vars,
                                 std::size_t constraint_degree, Consumer& consumer) {
    const std::span<const P> local(frame.local_values.data(), frame.local_values.size());
    const std::span<const P> next(frame.next_values.data(), frame.next_values.size());
    if (chunk_size(constraint_degree) != 2) platform::panic("not yet implemented: Allow other constraint degrees");
    std::size_t start = 0;
    // Inline room for the widest lookup of the mining STARK (64 looking
    // values), so that the quotient loop does not allocate per point.
    boost::container::small_vector<P, 64> f;
    boost::container::small_vector<P, 64> w;
    for (const Lookup& lookup : lookups) {
        const std::size_t n = lookup.columns.size();
        const std::size_t k = (n + 1) / 2;
        f.clear();
        w.clear();
        for (const Column& c : lookup.columns) f.push_back(c.eval_with_next(local, next));
        for (std::size_t i = 0; i < n; ++i) w.push_back(detail::at(std::span<const Filter>(lookup.filters), i).eval_filter(local, next));
        const P t = lookup.table.eval(local);
        const P m = lookup.frequencies.eval(local);
        for (const F challenge : vars.challenges) {
            const P x(challenge);
            if (start + k > vars.local_values.size()) detail::index_out_of_bounds(vars.local_values.size(), start + k);
            P helper_sum = P::zero();
            for (std::size_t j = 0; j < k; ++j) {
                const P h = vars.local_values[start + j];
                helper_sum = helper_sum + h;
                const std::size_t a = 2 * j;
                const P ca = x + f[a];
                if (a + 1 < n) {
                    const P cb = x + f[a + 1];
                    consumer.constraint(h * ca * cb - w[a] * cb - w[a + 1] * ca);
                } else {
                    consumer.constraint(h * ca - w[a]);
                }
            }
            const P z = detail::at(vars.local_values, start + k);
            const P z_next = detail::at(vars.next_values, start + k);
            consumer.constraint_first_row(z);
            const P tx = t + x;
            consumer.constraint((z_next - z) * tx - (helper_sum * tx - m));
            start += k + 1;
        }
    }
}

}  // namespace vindra::lookup
