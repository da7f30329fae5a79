/*
 * Expands a FriConfig into the FriParams for one degree and computes the sizes that follow from
 * the chosen reduction arities. It also renders both structs as text for messages.
 */
#include "trovek/fri/config.hpp"

#include <algorithm>
#include <numeric>

#include "platform/panic.hpp"

namespace trovek::fri {

FriParams FriConfig::fri_params(std::uint64_t degree_bits, bool hiding) const {
    FriParams p;
    p.config = *this;
    p.hiding = hiding;
    p.degree_bits = degree_bits;
    p.reduction_arity_bits =
        reduction_strategy.reduction_arity_bits(degree_bits, rate_bits, cap_height, num_query_rounds);
    return p;
}

std::uint64_t FriParams::total_arities() const {
    // The sum is accumulated in uint64_t from 0, so an empty arity list gives 0.
    return std::accumulate(reduction_arity_bits.begin(), reduction_arity_bits.end(), std::uint64_t{0});
}

std::uint64_t FriParams::final_poly_len() const {
    const std::uint64_t total = total_arities();
    // The second test keeps the shift below 64 so that the shift on the next line is defined. For
    // example, degree_bits 13 and total 10 give 1 << 3 = 8 coefficients.
    if (total > degree_bits || degree_bits - total >= 64) {
        platform::panic("FRI total reduction arity exceeds the degree bits");
    }
    return std::uint64_t{1} << (degree_bits - total);
}

std::optional<std::uint64_t> FriParams::max_arity_bits() const {
    // max_element over an empty range would return end(), which cannot be dereferenced, so the
    // empty case is answered first.
    if (reduction_arity_bits.empty()) return std::nullopt;
    return *std::max_element(reduction_arity_bits.begin(), reduction_arity_bits.end());
}

}  // namespace trovek::fri

auto fmt::formatter<trovek::fri::FriConfig>::format(const trovek::fri::FriConfig& c, fmt::format_context& ctx) const
    -> fmt::format_context::iterator {
    return fmt::format_to(ctx.out(),
                          "FriConfig {{ rate_bits: {}, cap_height: {}, proof_of_work_bits: {}, reduction_strategy: {}, "
                          "num_query_rounds: {} }}",
                          c.rate_bits, c.cap_height, c.proof_of_work_bits, c.reduction_strategy, c.num_query_rounds);
}

auto fmt::formatter<trovek::fri::FriParams>::format(const trovek::fri::FriParams& p, fmt::format_context& ctx) const
    -> fmt::format_context::iterator {
    // Doubled braces print literal braces, and the arity vector is rendered through format_list.
    return fmt::format_to(
        ctx.out(), "FriParams {{ config: {}, hiding: {}, degree_bits: {}, reduction_arity_bits: {} }}", p.config,
        p.hiding, p.degree_bits, trovek::fri::reduction_strategies::detail::format_list(p.reduction_arity_bits));
}
