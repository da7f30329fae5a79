// How the folding arity of every FRI reduction step is chosen.
//
// A strategy turns (degree_bits, rate_bits, cap_height, num_queries) into the
// list of arity bits of the reduction steps, in folding order:
//  - Fixed: the list given.
//  - ConstantArityBits(a, f): a per step while more than f degree bits
//    remain and the next layer still covers the cap.
//  - MinSize(max): the list with the smallest estimated proof size (an
//    exhaustive search over non-increasing arities up to max, 4 by default).
//
// serialize() is the strategy's transcript form. Equality compares the
// variant and its payload (MinSize(none) differs from MinSize(0) although
// both serialize to [2, 0]).
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"

namespace trovek::fri::reduction_strategies {

using field::GoldilocksField;

struct Fixed {
    std::vector<std::uint64_t> arity_bits;
    friend bool operator==(const Fixed&, const Fixed&) = default;
};

struct ConstantArityBits {
    std::uint64_t arity_bits;
    std::uint64_t final_poly_bits;
    friend bool operator==(const ConstantArityBits&, const ConstantArityBits&) = default;
};

struct MinSize {
    std::optional<std::uint64_t> max_arity_bits;
    friend bool operator==(const MinSize&, const MinSize&) = default;
};

struct FriReductionStrategy {
    std::variant<Fixed, ConstantArityBits, MinSize> variant;

    // Default: Fixed with no steps.
    FriReductionStrategy() = default;
    FriReductionStrategy(Fixed v) : variant(std::move(v)) {}   // NOLINT: implicit by design
    FriReductionStrategy(ConstantArityBits v) : variant(v) {}  // NOLINT
    FriReductionStrategy(MinSize v) : variant(v) {}            // NOLINT

    // The arity bits of every reduction step. ConstantArityBits stepping
    // below zero degree bits is the internal failure "assertion failed:
    // degree_bits >= arity_bits"; MinSize may fail with "assertion failed:
    // current_layer_bits >= rate_bits".
    std::vector<std::uint64_t> reduction_arity_bits(std::uint64_t degree_bits, std::uint64_t rate_bits,
                                                    std::uint64_t cap_height, std::uint64_t num_queries) const;

    // Fixed(v) -> [0, v...]; ConstantArityBits(a, f) -> [1, a, f];
    // MinSize(o) -> [2, o or 0].
    std::vector<GoldilocksField> serialize() const;

    friend bool operator==(const FriReductionStrategy&, const FriReductionStrategy&) = default;
};

namespace detail {
// The depth-first search behind MinSize: (best arity list, estimated size).
std::pair<std::vector<std::uint64_t>, std::uint64_t> min_size_arity_bits_helper(std::uint64_t degree_bits,
                                                                                std::uint64_t rate_bits,
                                                                                std::uint64_t num_queries,
                                                                                std::uint64_t global_max,
                                                                                std::vector<std::uint64_t> prefix);
// "[3, 3]": the text form of a list of arity bits.
std::string format_list(const std::vector<std::uint64_t>& v);
// Estimated proof size in field elements of a list of arity bits.
std::uint64_t relative_proof_size(std::uint64_t degree_bits, std::uint64_t rate_bits, std::uint64_t num_queries,
                                  const std::vector<std::uint64_t>& arity_bits);
}  // namespace detail

}  // namespace trovek::fri::reduction_strategies

// Text form for messages: "ConstantArityBits(3, 7)", "Fixed([3, 3])",
// "MinSize(absent)" / "MinSize(4)".
template <>
struct fmt::formatter<trovek::fri::reduction_strategies::FriReductionStrategy> : fmt::formatter<std::string_view> {
    auto format(const trovek::fri::reduction_strategies::FriReductionStrategy& s, fmt::format_context& ctx) const
        -> fmt::format_context::iterator;
};
