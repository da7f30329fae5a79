/*
 * Builds the sparse lookup trace, fans the helper columns out over (lookup, challenge) pairs, cuts
 * the quotient polynomials into chunks and expands the dummy challenges into power chains. Each
 * step returns a new vector. The parallel steps gather their pool results before the first error
 * check or the flattening.
 */
#include "vindra/prover_steps.hpp"

#include <optional>
#include <unordered_set>

namespace vindra::prover {

namespace {
using F = GoldilocksField;
}

std::vector<PolynomialValues<F>> create_sparse_trace_for_lookups(std::span<const lookup::Lookup> lookups,
                                                                 std::span<const PolynomialValues<F>> trace,
                                                                 std::size_t num_columns) {
    // Column 0 is always kept, so the sparse trace always has one full-length column; the prover
    // reads degree_bits from the length of sparse_trace[0].
    std::unordered_set<std::size_t> used{0};
    for (const auto& l : lookups) {
        for (std::size_t i : l.all_column_indices()) used.insert(i);
    }
    std::vector<PolynomialValues<F>> out;
    out.reserve(num_columns);
    for (std::size_t i = 0; i < num_columns; ++i) {
        if (used.contains(i)) {
            out.push_back(lookup::detail::at(trace, i));
        } else {
            // A one-value placeholder keeps every column at its index, so lookup column indices
            // still point to the right slot without copying unread data.
            out.emplace_back(std::vector<F>{F::zero()});
        }
    }
    return out;
}

platform::Result<std::vector<PolynomialValues<F>>> compute_lookup_helper_columns(
    std::span<const lookup::Lookup> lookups, std::span<const F> challenges,
    std::span<const PolynomialValues<F>> sparse_trace, std::size_t constraint_degree) {
    // With k challenges, pair p is lookup p / k and challenge p % k. For example, with 2 lookups
    // and 3 challenges, p = 4 is lookup 1 with challenge 1; with no challenges there are no pairs
    // and no division.
    const std::size_t pairs = lookups.size() * challenges.size();
    auto results = platform::pool::map(pairs, [&](std::size_t p) {
        const auto& l = lookups[p / challenges.size()];
        return lookup::lookup_helper_columns(l, sparse_trace, challenges[p % challenges.size()], constraint_degree);
    });
    std::vector<PolynomialValues<F>> out;
    for (auto& r : results) {
        // Every task has already run; the error returned is the first one in pair order, even if
        // later pairs also failed.
        if (!r) return std::unexpected(std::move(r).error());
        for (auto& col : *r) out.push_back(std::move(col));
    }
    return out;
}

std::vector<PolynomialCoeffs<F>> split_quotient_polys(std::vector<PolynomialCoeffs<F>> quotient_polys, std::size_t n,
                                                      std::size_t degree_factor) {
    auto per_poly = platform::pool::map(quotient_polys.size(), [&](std::size_t i) {
        auto& q = quotient_polys[i];
        // With n = 8 and degree_factor 2, a polynomial is cut to 16 coefficients, which chunks(8)
        // turns into two chunks.
        if (auto st = q.trim_checked(n * degree_factor); !st) {
            platform::panicf("Quotient has failed, the vanishing polynomial is not divisible by Z_H: {}",
                             st.error().message());
        }
        auto chunks = q.chunks(n);
        // The quotient slot is emptied once its chunks have been taken.
        q = PolynomialCoeffs<F>();
        return chunks;
    });
    std::vector<PolynomialCoeffs<F>> out;
    out.reserve(quotient_polys.size() * degree_factor);
    for (auto& chunks : per_poly) {
        for (auto& c : chunks) out.push_back(std::move(c));
    }
    return out;
}

std::vector<QuadraticExtension> expand_dummy_challenges(std::span<const QuadraticExtension> challenges,
                                                        std::uint64_t exponent, std::size_t count) {
    std::vector<QuadraticExtension> out;
    out.reserve(challenges.size() * count);
    // For c with exponent 4 and count 3 this pushes c, c^4 and c^16; each challenge starts its own
    // chain.
    for (const auto& c : challenges) {
        QuadraticExtension v = c;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(v);
            v = v.exp_u64(exponent);
        }
    }
    return out;
}

}  // namespace vindra::prover
