/*
 * Chooses the list of per-step reduction arity bits for FRI from one of three strategies. Fixed
 * returns its stored list, ConstantArityBits repeats one arity until the degree reaches a floor or
 * the Merkle tree would fall below the cap height. MinSize searches all non-increasing lists
 * exhaustively for the smallest estimate from relative_proof_size, and logs how long the search
 * took. The strategy can also be serialized as field elements with a leading tag, or formatted as
 * text.
 */
#include "trovek/fri/reduction_strategies.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "platform/log.hpp"
#include "platform/panic.hpp"

namespace trovek::fri::reduction_strategies {

namespace detail {

// Renders a list like [1, 2, 3]; an empty list gives [].
std::string format_list(const std::vector<std::uint64_t>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(v[i]);
    }
    return out + "]";
}

// Estimates the proof size in field elements. For example, degree_bits = 10, rate_bits = 3, 28
// queries and arities [4] give 4 * 28 * (15 + 13) = 3136 for the step plus 4 * 2^(9 - 3) = 256 for
// the final polynomial, 3392 in all.
std::uint64_t relative_proof_size(std::uint64_t degree_bits, std::uint64_t rate_bits, std::uint64_t num_queries,
                                  const std::vector<std::uint64_t>& arity_bits) {
    constexpr std::uint64_t D = 4;  // field elements per extension value and digest, as the estimate counts them
    std::uint64_t current_layer_bits = degree_bits + rate_bits;
    std::uint64_t total = 0;
    for (const std::uint64_t a : arity_bits) {
        const std::uint64_t arity = std::uint64_t{1} << a;
        // Per query: the sibling evaluations of the coset and a Merkle path.
        total += D * num_queries * ((arity - 1) + current_layer_bits);
        current_layer_bits -= a;
    }
    // The arities may sum to at most degree_bits, so the final layer still has rate_bits or more
    // bits.
    if (current_layer_bits < rate_bits) platform::panic("assertion failed: current_layer_bits >= rate_bits");
    // The final polynomial.
    total += D * (std::uint64_t{1} << (current_layer_bits - rate_bits));
    return total;
}

std::pair<std::vector<std::uint64_t>, std::uint64_t> min_size_arity_bits_helper(std::uint64_t degree_bits,
                                                                                std::uint64_t rate_bits,
                                                                                std::uint64_t num_queries,
                                                                                std::uint64_t global_max,
                                                                                std::vector<std::uint64_t> prefix) {
    const std::uint64_t sum = std::accumulate(prefix.begin(), prefix.end(), std::uint64_t{0});
    const std::uint64_t current_layer_bits = degree_bits + rate_bits - sum;
    if (current_layer_bits < rate_bits) platform::panic("assertion failed: current_layer_bits >= rate_bits");

    // Stopping with the prefix itself is always a candidate, so an empty search returns the prefix
    // unchanged.
    std::vector<std::uint64_t> best = prefix;
    std::uint64_t best_size = relative_proof_size(degree_bits, rate_bits, num_queries, prefix);

    // Arities never grow along the list, which keeps the search small.
    const std::uint64_t prev = prefix.empty() ? global_max : prefix.back();
    // The next arity is bounded by the previous one and by the degree bits left. For example, with
    // degree_bits = 3 and no prefix, [1], [2] and [3] are tried as first steps. A bound of 0
    // leaves no reduction at all.
    const std::uint64_t max_arity = std::min(prev, current_layer_bits - rate_bits);
    for (std::uint64_t next = 1; next <= max_arity; ++next) {
        std::vector<std::uint64_t> extended = prefix;
        extended.push_back(next);
        auto [list, size] =
            min_size_arity_bits_helper(degree_bits, rate_bits, num_queries, max_arity, std::move(extended));
        if (size < best_size) {  // ties keep the earlier candidate
            best = std::move(list);
            best_size = size;
        }
    }
    return {std::move(best), best_size};
}

}  // namespace detail

namespace {

std::vector<std::uint64_t> constant_arity_bits(std::uint64_t degree_bits, std::uint64_t rate_bits,
                                               std::uint64_t cap_height, std::uint64_t arity_bits,
                                               std::uint64_t final_poly_bits) {
    std::vector<std::uint64_t> result;
    // The left side wraps around like the unsigned arithmetic it mirrors.
    while (degree_bits > final_poly_bits && degree_bits + rate_bits - arity_bits >= cap_height) {
        result.push_back(arity_bits);
        if (degree_bits < arity_bits) platform::panic("assertion failed: degree_bits >= arity_bits");
        degree_bits -= arity_bits;
    }
    return result;
}

std::vector<std::uint64_t> min_size_arity_bits(std::uint64_t degree_bits, std::uint64_t rate_bits,
                                               std::uint64_t num_queries, std::optional<std::uint64_t> max) {
    const auto start = std::chrono::steady_clock::now();
    // An absent maximum defaults to arity bits of 4.
    auto [list, size] = detail::min_size_arity_bits_helper(degree_bits, rate_bits, num_queries, max.value_or(4), {});
    list.shrink_to_fit();
    const auto logger = platform::log::logger("trovek::fri::reduction_strategies");
    const float seconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    logger->debug("min_size_arity_bits took {:.3f}s", seconds);
    logger->debug("Smallest arity_bits {} results in estimated FRI proof size of {} elements",
                  detail::format_list(list), size);
    return list;
}

}  // namespace

// Fixed ignores every parameter, and MinSize does not use cap_height.
std::vector<std::uint64_t> FriReductionStrategy::reduction_arity_bits(std::uint64_t degree_bits,
                                                                      std::uint64_t rate_bits, std::uint64_t cap_height,
                                                                      std::uint64_t num_queries) const {
    if (const auto* f = std::get_if<Fixed>(&variant)) return f->arity_bits;
    if (const auto* c = std::get_if<ConstantArityBits>(&variant)) {
        return constant_arity_bits(degree_bits, rate_bits, cap_height, c->arity_bits, c->final_poly_bits);
    }
    return min_size_arity_bits(degree_bits, rate_bits, num_queries, std::get<MinSize>(variant).max_arity_bits);
}

// Starts with a tag of 0, 1 or 2 for the variant. Fixed writes a variable number of elements after
// its tag, and an absent MinSize maximum is written as 0.
std::vector<GoldilocksField> FriReductionStrategy::serialize() const {
    std::vector<GoldilocksField> out;
    if (const auto* f = std::get_if<Fixed>(&variant)) {
        out.push_back(GoldilocksField(0));
        for (const auto a : f->arity_bits) out.push_back(GoldilocksField(a));
    } else if (const auto* c = std::get_if<ConstantArityBits>(&variant)) {
        out = {GoldilocksField(1), GoldilocksField(c->arity_bits), GoldilocksField(c->final_poly_bits)};
    } else {
        out = {GoldilocksField(2), GoldilocksField(std::get<MinSize>(variant).max_arity_bits.value_or(0))};
    }
    return out;
}

}  // namespace trovek::fri::reduction_strategies

// Produces text such as Fixed([2, 3]), ConstantArityBits(4, 5), MinSize(4) or MinSize(absent).
auto fmt::formatter<trovek::fri::reduction_strategies::FriReductionStrategy>::format(
    const trovek::fri::reduction_strategies::FriReductionStrategy& s, fmt::format_context& ctx) const
    -> fmt::format_context::iterator {
    using namespace trovek::fri::reduction_strategies;
    if (const auto* f = std::get_if<Fixed>(&s.variant))
        return fmt::format_to(ctx.out(), "Fixed({})",
                              trovek::fri::reduction_strategies::detail::format_list(f->arity_bits));
    if (const auto* c = std::get_if<ConstantArityBits>(&s.variant)) {
        return fmt::format_to(ctx.out(), "ConstantArityBits({}, {})", c->arity_bits, c->final_poly_bits);
    }
    const auto& m = std::get<MinSize>(s.variant).max_arity_bits;
    if (m) return fmt::format_to(ctx.out(), "MinSize({})", *m);
    return fmt::format_to(ctx.out(), "MinSize(absent)");
}
