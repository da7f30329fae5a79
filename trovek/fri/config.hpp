// FRI settings of one proof stage (FriConfig), their expansion for one
// polynomial degree and hiding choice (FriParams), and the transcript prefix
// that binds a proof to its FRI shape.
//
// Transcript prefix: FriConfig::observe absorbs rate_bits, cap_height,
// proof_of_work_bits, the strategy's serialize() and num_query_rounds, each
// as one field element of the same value; FriParams::observe absorbs that,
// then hiding (1 or 0), degree_bits and every reduction arity.
//
// Plain values; the text forms (fmt) are only for messages.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/fri/reduction_strategies.hpp"
#include "trovek/iop/challenger.hpp"

namespace trovek::fri {

using field::GoldilocksField;
using reduction_strategies::FriReductionStrategy;

struct FriParams;

struct FriConfig {
    std::uint64_t rate_bits = 0;
    std::uint64_t cap_height = 0;
    std::uint32_t proof_of_work_bits = 0;
    FriReductionStrategy reduction_strategy;
    std::uint64_t num_query_rounds = 0;

    // The parameters for polynomials of 2^degree_bits coefficients.
    FriParams fri_params(std::uint64_t degree_bits, bool hiding) const;

    template <class H>
    void observe(iop::challenger::Challenger<H>& challenger) const {
        challenger.observe_element(GoldilocksField(rate_bits));
        challenger.observe_element(GoldilocksField(cap_height));
        challenger.observe_element(GoldilocksField(proof_of_work_bits));
        challenger.observe_elements(reduction_strategy.serialize());
        challenger.observe_element(GoldilocksField(num_query_rounds));
    }

    friend bool operator==(const FriConfig&, const FriConfig&) = default;
};

struct FriParams {
    FriConfig config;
    bool hiding = false;
    std::uint64_t degree_bits = 0;
    std::vector<std::uint64_t> reduction_arity_bits;

    // log2 of the LDE size.
    std::uint64_t lde_bits() const { return degree_bits + config.rate_bits; }
    // Sum of the arity bits (0 for none).
    std::uint64_t total_arities() const;
    // Coefficients of the final polynomial, 2^(degree_bits - total_arities).
    // Callers guarantee total_arities <= degree_bits (the internal failure
    // "FRI total reduction arity exceeds the degree bits" otherwise); the
    // verifier checks it as an error first.
    std::uint64_t final_poly_len() const;
    // The largest arity bits, absent for no reduction steps.
    std::optional<std::uint64_t> max_arity_bits() const;

    template <class H>
    void observe(iop::challenger::Challenger<H>& challenger) const {
        config.observe(challenger);
        challenger.observe_element(GoldilocksField(hiding ? 1 : 0));
        challenger.observe_element(GoldilocksField(degree_bits));
        for (const auto a : reduction_arity_bits) challenger.observe_element(GoldilocksField(a));
    }

    friend bool operator==(const FriParams&, const FriParams&) = default;
};

}  // namespace trovek::fri

// "FriConfig { rate_bits: 3, cap_height: 5, ... }" and likewise for FriParams.
template <>
struct fmt::formatter<trovek::fri::FriConfig> : fmt::formatter<std::string_view> {
    auto format(const trovek::fri::FriConfig& c, fmt::format_context& ctx) const -> fmt::format_context::iterator;
};
template <>
struct fmt::formatter<trovek::fri::FriParams> : fmt::formatter<std::string_view> {
    auto format(const trovek::fri::FriParams& p, fmt::format_context& ctx) const -> fmt::format_context::iterator;
};
