// Element-wise operations on equal-length slices of field elements.
#pragma once

#include <span>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace trovek::field {

namespace detail {
// Panics, printing both lengths, when they differ; each batch operation calls it before its loop,
// so a shorter a is never read past its end.
inline void check_same_length(std::size_t left, std::size_t right) {
    if (left != right) {
        platform::panicf("assertion `left == right` failed: both arrays must have the same length\n  left: {}\n right: {}",
                         left, right);
    }
}
}  // namespace detail

// out[i] = out[i] + a[i].
inline void batch_add_inplace(std::span<GoldilocksField> out, std::span<const GoldilocksField> a) {
    detail::check_same_length(out.size(), a.size());
    // Empty spans pass the check and leave out unchanged.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += a[i];
}

// out[i] = out[i] * a[i].
inline void batch_multiply_inplace(std::span<GoldilocksField> out, std::span<const GoldilocksField> a) {
    detail::check_same_length(out.size(), a.size());
    // Same length rule as batch_add_inplace; each product is written back into out at the same
    // index.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] *= a[i];
}

}  // namespace trovek::field
