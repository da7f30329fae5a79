/*
 * Computes, in the base field or its quadratic extension, the chunked products that split a
 * permutation product into steps, and checks those steps. The prover side uses
 * quotient_chunk_products and then partial_products_and_z_gx to get the running products.
 * check_partial_products recomputes the numerator and denominator chunk products and returns one
 * term per step. Each term is zero when the chain from z_x through the partials to z_gx is
 * consistent.
 */
#include "trovek/util/partial_products.hpp"

#include <algorithm>

#include "platform/panic.hpp"

namespace trovek::util::partial_products {

namespace {
// Products of consecutive chunks, the last one possibly short: values [a, b, c, d, e] with chunk 2
// give [ab, cd, e]. Empty values give an empty list.
template <class F>
std::vector<F> chunk_products(std::span<const F> values, std::size_t chunk) {
    if (chunk == 0) platform::panic("chunk size must be non-zero");
    std::vector<F> out;
    out.reserve((values.size() + chunk - 1) / chunk);
    for (std::size_t i = 0; i < values.size(); i += chunk) {
        F prod = F::one();
        for (std::size_t j = i; j < std::min(values.size(), i + chunk); ++j) prod *= values[j];
        out.push_back(prod);
    }
    return out;
}
}  // namespace

// Running products starting from z_x: for chunk products [q0, q1] the result is [z_x*q0,
// z_x*q0*q1], so the last entry is z_x times every chunk product.
template <class F>
std::vector<F> partial_products_and_z_gx(F z_x, std::span<const F> quotient_chunk_products) {
    if (quotient_chunk_products.empty()) platform::panic("assertion failed: !quotient_chunk_products.is_empty()");
    std::vector<F> out;
    out.reserve(quotient_chunk_products.size());
    F acc = z_x;
    for (const F& q : quotient_chunk_products) {
        acc *= q;
        out.push_back(acc);
    }
    return out;
}

template <class F>
std::vector<F> quotient_chunk_products(std::span<const F> quotient_values, std::size_t max_degree) {
    if (quotient_values.empty()) platform::panic("assertion failed: !quotient_values.is_empty()");
    return chunk_products(quotient_values, max_degree);
}

template <class F>
std::vector<F> check_partial_products(std::span<const F> numerators, std::span<const F> denominators,
                                      std::span<const F> partials, F z_x, F z_gx, std::size_t max_degree) {
    const std::vector<F> num = chunk_products(numerators, max_degree);
    const std::vector<F> den = chunk_products(denominators, max_degree);
    // Each accumulator pair is one step of the chain, so there is one more pair than there are
    // partials. Both chunk lists must have exactly that many entries.
    const std::size_t pairs = partials.size() + 1;
    if (num.size() != den.size() || num.size() != pairs) {
        platform::panicf(
            "partial products: {} numerator chunks, {} denominator chunks and {} accumulator pairs do not match",
            num.size(), den.size(), pairs);
    }
    std::vector<F> terms;
    terms.reserve(pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
        // Example with two partials p0 and p1: the terms are z_x*n0 - p0*d0, p0*n1 - p1*d1 and
        // p1*n2 - z_gx*d2.
        const F prev = k == 0 ? z_x : partials[k - 1];
        const F next = k == partials.size() ? z_gx : partials[k];
        terms.push_back(prev * num[k] - next * den[k]);
    }
    return terms;
}

using field::GoldilocksField;
using field::QuadraticExtension;

// Explicit instantiations for the base field and the quadratic extension, the only element types
// this file provides.
template std::vector<GoldilocksField> partial_products_and_z_gx(GoldilocksField, std::span<const GoldilocksField>);
template std::vector<QuadraticExtension> partial_products_and_z_gx(QuadraticExtension,
                                                                   std::span<const QuadraticExtension>);
template std::vector<GoldilocksField> quotient_chunk_products(std::span<const GoldilocksField>, std::size_t);
template std::vector<QuadraticExtension> quotient_chunk_products(std::span<const QuadraticExtension>, std::size_t);
template std::vector<GoldilocksField> check_partial_products(std::span<const GoldilocksField>,
                                                             std::span<const GoldilocksField>,
                                                             std::span<const GoldilocksField>, GoldilocksField,
                                                             GoldilocksField, std::size_t);
template std::vector<QuadraticExtension> check_partial_products(std::span<const QuadraticExtension>,
                                                                std::span<const QuadraticExtension>,
                                                                std::span<const QuadraticExtension>,
                                                                QuadraticExtension, QuadraticExtension, std::size_t);

}  // namespace trovek::util::partial_products
