/*
 * Builds the in-circuit logUp constraints from extension targets. Columns and filters are
 * evaluated by folding constant-coefficient products, and looking values are combined with a
 * reducing factor of beta plus gamma. eval_lookups_circuit walks the auxiliary openings in layout
 * order: for each chunked helper it calls eval_helper_columns_circuit, then adds the Z first-row
 * and running-sum constraints. The builder and consumer are the only shared state, so the sequence
 * of calls fixes both the gate list and the constraint order, which must match the native
 * evaluator.
 */
#include "vindra/lookup_circuit.hpp"

#include <utility>

#include "platform/panic.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/gadgets/reducing_factor_target.hpp"

namespace vindra::lookup {

namespace {

using trovek::field::QuadraticExtension;

// The only constraint degree the helper layout is built for.
constexpr std::size_t LOOKUP_CONSTRAINT_DEGREE = 3;

// Out-of-range access is reported through the same index failure the native evaluators use.
const ExtensionTarget& at(std::span<const ExtensionTarget> xs, std::size_t i) { return detail::at(xs, i); }

// Only the end bound is checked; every caller passes start <= end. E.g. with 3 auxiliary values,
// slice(aux, 2, 4) stops with the range message.
std::span<const ExtensionTarget> slice(std::span<const ExtensionTarget> xs, std::size_t start, std::size_t end) {
    if (end > xs.size()) platform::panicf("range end index {} out of range for slice of length {}", end, xs.size());
    return xs.subspan(start, end - start);
}

// Starts from (constant, 0) and adds one mul_add gate per pair, so a column with no terms costs
// only the constant target; pair order fixes gate order.
ExtensionTarget fold_terms(CircuitBuilder& builder, const Column& column,
                           const std::vector<std::pair<ExtensionTarget, ExtensionTarget>>& pairs) {
    ExtensionTarget acc = builder.constant_extension(QuadraticExtension(column.constant));
    for (const auto& [value, coefficient] : pairs) acc = builder.mul_add_extension(value, coefficient, acc);
    return acc;
}

}  // namespace

// The values are reduced with (beta, 0) as the factor, and gamma is added last. With beta = 1 and
// one value v, as eval_lookups_circuit passes, the result is v + gamma.
ExtensionTarget combine_circuit(CircuitBuilder& builder, const GrandProductChallenge<Target>& challenge,
                                std::span<const ExtensionTarget> values) {
    const Target zero = builder.zero();
    trovek::gadgets::reducing::ReducingFactorTarget factor(ExtensionTarget{{challenge.beta, zero}});
    const ExtensionTarget r = factor.reduce(values, builder);
    const ExtensionTarget gamma = builder.convert_to_ext(challenge.gamma);
    return builder.add_extension(r, gamma);
}

// Each pair consumes beta then gamma from the transcript, the same draw order as
// get_grand_product_challenge_set, so native and in-circuit challenges line up.
std::vector<GrandProductChallenge<Target>> get_grand_product_challenge_set_target(
    CircuitBuilder& builder, trovek::gadgets::recursive_challenger::RecursiveChallenger& challenger, std::size_t n) {
    std::vector<GrandProductChallenge<Target>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Target beta = challenger.get_challenge(builder);
        const Target gamma = challenger.get_challenge(builder);
        out.push_back({beta, gamma});
    }
    return out;
}

// Coefficients become constant targets; local pairs precede next pairs, matching the native term
// order.
ExtensionTarget eval_with_next_circuit(CircuitBuilder& builder, const Column& column,
                                       std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next) {
    std::vector<std::pair<ExtensionTarget, ExtensionTarget>> pairs;
    pairs.reserve(column.local_terms.size() + column.next_terms.size());
    for (const auto& [c, f] : column.local_terms) {
        pairs.emplace_back(at(local, c), builder.constant_extension(QuadraticExtension(f)));
    }
    for (const auto& [c, f] : column.next_terms) {
        pairs.emplace_back(at(next, c), builder.constant_extension(QuadraticExtension(f)));
    }
    return fold_terms(builder, column, pairs);
}

ExtensionTarget eval_circuit(CircuitBuilder& builder, const Column& column, std::span<const ExtensionTarget> local) {
    std::vector<std::pair<ExtensionTarget, ExtensionTarget>> pairs;
    pairs.reserve(column.local_terms.size());
    for (const auto& [c, f] : column.local_terms) {
        pairs.emplace_back(at(local, c), builder.constant_extension(QuadraticExtension(f)));
    }
    return fold_terms(builder, column, pairs);
}

// All product gates are built before any linear-term gate; the two partial sums are added at the
// end.
ExtensionTarget eval_filter_circuit(CircuitBuilder& builder, const Filter& filter,
                                    std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next) {
    std::vector<ExtensionTarget> products;
    products.reserve(filter.products.size());
    for (const auto& [a, b] : filter.products) {
        const ExtensionTarget x = eval_with_next_circuit(builder, a, local, next);
        const ExtensionTarget y = eval_with_next_circuit(builder, b, local, next);
        products.push_back(builder.mul_extension(x, y));
    }
    std::vector<ExtensionTarget> linear;
    linear.reserve(filter.linear_terms.size());
    for (const Column& c : filter.linear_terms) linear.push_back(eval_with_next_circuit(builder, c, local, next));
    const ExtensionTarget p = builder.add_many_extension(products);
    const ExtensionTarget l = builder.add_many_extension(linear);
    return builder.add_extension(p, l);
}

void eval_helper_columns_circuit(CircuitBuilder& builder, std::span<const Filter> filters,
                                 std::span<const std::vector<ExtensionTarget>> columns,
                                 std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next,
                                 std::span<const ExtensionTarget> helper_columns, std::size_t constraint_degree,
                                 const GrandProductChallenge<Target>& challenge,
                                 constraint_consumer::RecursiveConstraintConsumer& consumer) {
    // No helper columns means no constraints; this check runs before the degree test, so an empty
    // helper slice never stops the build.
    if (helper_columns.empty()) return;
    // Degree 1 would give chunk size 0, and ceil_div would divide by zero.
    if (constraint_degree == 1) platform::panic("chunk size must be non-zero");
    const std::size_t s = chunk_size(constraint_degree);
    const auto ceil_div = [s](std::size_t n) { return (n + s - 1) / s; };
    // The chunk count is capped by the helpers and by both lists, so first stays below
    // columns.size(). E.g. s = 2, 5 columns, 5 filters, 3 helpers: chunk lengths 2, 2, 1.
    const std::size_t chunks =
        std::min({helper_columns.size(), ceil_div(filters.size()), ceil_div(columns.size())});
    for (std::size_t j = 0; j < chunks; ++j) {
        const std::size_t first = j * s;
        const std::size_t len = std::min(s, columns.size() - first);
        const ExtensionTarget h = helper_columns[j];
        // (c0*h - f0)*c1 - f1*c0 = c0*c1*h - c1*f0 - c0*f1, the same cleared-denominator
        // polynomial the native two-entry constraint emits.
        if (len == 2) {
            const ExtensionTarget c0 = combine_circuit(builder, challenge, columns[first]);
            const ExtensionTarget c1 = combine_circuit(builder, challenge, columns[first + 1]);
            const ExtensionTarget f0 = eval_filter_circuit(builder, detail::at(filters, first), local, next);
            const ExtensionTarget f1 = eval_filter_circuit(builder, detail::at(filters, first + 1), local, next);
            const ExtensionTarget d = builder.mul_sub_extension(c0, h, f0);
            const ExtensionTarget t = builder.mul_extension(d, c1);
            const ExtensionTarget u = builder.mul_extension(f1, c0);
            consumer.constraint(builder, builder.sub_extension(t, u));
        } else if (len == 1) {
            const ExtensionTarget c0 = combine_circuit(builder, challenge, columns[first]);
            const ExtensionTarget f0 = eval_filter_circuit(builder, detail::at(filters, first), local, next);
            consumer.constraint(builder, builder.mul_sub_extension(c0, h, f0));
        } else {
            platform::panic("not yet implemented: Allow other constraint degrees");
        }
    }
}

void eval_lookups_circuit(CircuitBuilder& builder, std::span<const Lookup> lookups,
                          std::span<const ExtensionTarget> local, std::span<const ExtensionTarget> next,
                          LookupCheckVarsTarget vars, constraint_consumer::RecursiveConstraintConsumer& consumer) {
    const std::span<const ExtensionTarget> aux(vars.local_values);
    const std::span<const ExtensionTarget> aux_next(vars.next_values);
    std::size_t start = 0;
    for (const Lookup& lookup : lookups) {
        // Each challenge uses k = ceil(n / 2) helpers; e.g. 5 looking columns give 3 helpers, with
        // Z at start + 3.
        const std::size_t k = (lookup.columns.size() + 1) / 2;
        std::vector<std::vector<ExtensionTarget>> values;
        values.reserve(lookup.columns.size());
        // Each looking column becomes a one-value list, evaluated once per lookup and reused for
        // every challenge.
        for (const Column& c : lookup.columns) values.push_back({eval_with_next_circuit(builder, c, local, next)});
        for (const Target challenge : vars.challenges) {
            const Target one = builder.one();
            const auto helpers = slice(aux, start, start + k);
            // beta = 1 and gamma = challenge reduce each one-value list to f + x, the native
            // denominator x + f.
            eval_helper_columns_circuit(builder, lookup.filters, values, local, next, helpers,
                                        LOOKUP_CONSTRAINT_DEGREE, {one, challenge}, consumer);
            const ExtensionTarget ce = builder.convert_to_ext(challenge);
            const ExtensionTarget z = at(aux, start + k);
            const ExtensionTarget z_next = at(aux_next, start + k);
            // Table and frequencies are re-evaluated for every challenge, adding their gates each
            // time.
            const ExtensionTarget table = eval_circuit(builder, lookup.table, local);
            const ExtensionTarget tc = builder.add_extension(table, ce);
            ExtensionTarget y = builder.add_many_extension(helpers);
            const ExtensionTarget m = eval_circuit(builder, lookup.frequencies, local);
            // This builds y = sum(h) * (t + x) - m. The constraint below is (Z(next) - Z) * (t +
            // x) - y, the cleared form of Z(r+1) = Z(r) + sum h - m / (t + x).
            y = builder.mul_extension(y, tc);
            y = builder.sub_extension(y, m);
            consumer.constraint_first_row(builder, z);
            const ExtensionTarget d = builder.sub_extension(z_next, z);
            const ExtensionTarget e = builder.mul_extension(d, tc);
            consumer.constraint(builder, builder.sub_extension(e, y));
            // Skips the k helpers and Z to reach the next (lookup, challenge) block.
            start += k + 1;
        }
    }
}

}  // namespace vindra::lookup
