// Partial products of the permutation argument: the running products of
// per-chunk quotients, and the constraint terms that tie consecutive
// accumulators together (native forms; the in-circuit form lives with the
// circuit builder).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::util::partial_products {

// [z_x q_0, z_x q_0 q_1, ..., z_x q_0 ... q_(m-1)]: the last entry is Z(g x),
// the others the partial products. An empty list is the internal failure
// "assertion failed: !quotient_chunk_products.is_empty()".
template <class F>
std::vector<F> partial_products_and_z_gx(F z_x, std::span<const F> quotient_chunk_products);

// The product of each chunk of max_degree consecutive values (the last chunk
// possibly shorter). Empty values: "assertion failed: !quotient_values.is_empty()";
// max_degree 0: "chunk size must be non-zero".
template <class F>
std::vector<F> quotient_chunk_products(std::span<const F> quotient_values, std::size_t max_degree);

// With accumulators (z_x, partials..., z_gx) taken as consecutive pairs
// (prev, next): term k = prev * prod(numerator chunk k) - next *
// prod(denominator chunk k). The numerator chunks, the denominator chunks and
// the len(partials) + 1 pairs must agree in number (internal failure
// otherwise); max_degree 0: "chunk size must be non-zero".
template <class F>
std::vector<F> check_partial_products(std::span<const F> numerators, std::span<const F> denominators,
                                      std::span<const F> partials, F z_x, F z_gx, std::size_t max_degree);

}  // namespace trovek::util::partial_products
