// PeriodicPattern: the row (or column) indices of one hash tile, a
// three-dimensional generalised arithmetic progression
//   { a*stride[0] + b*stride[1] + c*stride[2] : a < length[0], b < length[1], c < length[2] }.
//
// Canonical form (is_valid): 1 <= stride[0], length[d] <= 256; stride[1] and
// stride[2] are multiples 1..256 of the span (stride * length) of the
// dimension below; dimensions of length 1 carry the smallest stride and only
// trail; a dimension of length >= 2 never merely continues the one below
// (multiple >= 2); the period (span of dimension 2) is at most 2^24. Only
// canonical patterns have a 6-byte form that decodes; the decoder accepts
// exactly the canonical encodings.
//
// A record may hold any numbers (callers can build non-canonical ones); all
// derived values then use 32-bit wrapping arithmetic and no operation fails.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace holvex::api::proof {

class PeriodicPattern {
public:
    static constexpr std::size_t NUM_DIMS = 3;
    static constexpr std::size_t SERIALIZED_SIZE = 6;
    static constexpr std::uint32_t MAX_PERIOD = 1u << 24;

    // (stride, length) per dimension, dimension 0 first.
    using Shape = std::array<std::pair<std::uint32_t, std::uint32_t>, NUM_DIMS>;

    Shape shape{{{1, 1}, {1, 1}, {1, 1}}};

    PeriodicPattern() = default;
    explicit PeriodicPattern(const Shape& s) : shape(s) {}

    std::uint32_t stride(std::size_t d) const { return shape[d].first; }
    std::uint32_t length(std::size_t d) const { return shape[d].second; }
    // stride * length of dimension d, modulo 2^32.
    std::uint32_t span(std::size_t d) const { return shape[d].first * shape[d].second; }
    // length[0] * length[1] * length[2], modulo 2^32.
    std::uint32_t size() const { return shape[0].second * shape[1].second * shape[2].second; }
    // The span of dimension 2, modulo 2^32.
    std::uint32_t period() const { return span(2); }

    // The exact number of listed indices (no wrap-around): the true product of
    // the three lengths. Equals size() whenever that product is below 2^32.
    unsigned __int128 index_count() const;

    // The indices, dimension 0 varying fastest (ascending for a canonical
    // pattern); nothing is sorted or removed. Values wrap modulo 2^32.
    std::vector<std::uint32_t> to_list() const;

    // The 6 pattern bytes, computed without any check (low 8 bits of each
    // value; a division by a span of 0 counts as quotient 0).
    std::array<std::uint8_t, SERIALIZED_SIZE> to_bytes() const;

    // Decodes and checks the canonical form.
    static platform::Result<PeriodicPattern> from_bytes(std::span<const std::uint8_t> bytes);

    // True exactly when the pattern's own bytes decode to the same six numbers.
    bool is_valid() const;

    // The canonical pattern whose index list is `indices`.
    static platform::Result<PeriodicPattern> from_list(std::span<const std::uint32_t> indices);

    // Whether `offset` is a valid translation offset: the valid translates of
    // a canonical pattern are pairwise disjoint and cover every index. False
    // when a span the test divides by is 0.
    bool offset_is_valid(std::uint32_t offset) const;

    friend bool operator==(const PeriodicPattern&, const PeriodicPattern&) = default;
};

}  // namespace holvex::api::proof
