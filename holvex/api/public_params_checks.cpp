// public_params_sanity_check: the consensus bounds of a statement, tested in
// a fixed order; the first failing rule ends the check with its message.
//
// The bounds follow the mining circuit: at most 256 inner hash outputs per
// tile, 4 MiB of worker input, dimensions below 2^24, at most 1024 experts.
// Sums and products are taken in 64 bits (or saturating) so that no hostile
// value wraps around a bound.
#include <limits>
#include <vector>

#include "holvex/api/check_messages.hpp"
#include "holvex/api/sanity_checks.hpp"

namespace holvex::api::sanity_checks {

namespace {

// kTwo16 bounds k, kTwo24 bounds m, n and e * n, and kWorkerInputLimit is 4 << 20 = 4,194,304
// bytes of worker input.
constexpr std::uint64_t kTwo16 = 1ull << 16;
constexpr std::uint64_t kTwo24 = 1ull << 24;
constexpr std::uint64_t kWorkerInputLimit = 4ull << 20;  // 4 MiB
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Returns the 64-bit maximum instead of a wrapped product, so an oversized worker input stays
// above kWorkerInputLimit and is rejected rather than slipping under it.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// The largest index of the pattern's list. A record whose true index count
// overflows its 32-bit size cannot be listed; 2^32 - 1 bounds every u32 entry
// of its list and makes the placement rule reject it.
std::uint64_t pattern_max(const proof::PeriodicPattern& pattern) {
    // Since t_rows is at most 2^32 - 1 and m at most 2^24, returning 2^32 - 1 makes the 64-bit sum
    // t + max reach m for every statement.
    if (pattern.index_count() != pattern.size()) return kU32Max;
    std::uint64_t max = 0;
    // An empty list leaves max at 0, so the placement rule then only requires t < m.
    for (const std::uint32_t index : pattern.to_list()) max = std::max<std::uint64_t>(max, index);
    return max;
}

// Runs only after every dense bound passed and both MoE parts are present. It checks the expert
// counts, then the shape of the routing offsets, then that the tile's rows land in this expert's
// routing range, then the outer indices.
platform::Status check_moe(const proof::PublicProofParams& params, const proof::MoEConfig& config,
                           const proof::MoEParams& tail) {
    const std::uint64_t e = config.e;
    const std::uint64_t top_k = config.top_k;
    const std::uint64_t m = params.m;
    const std::uint64_t n = params.n;
    const auto& offsets = tail.routing_offsets;

    if (e == 0) return platform::fail("number of experts e must be > 0 in the MoE setting");
    if (top_k == 0) return platform::fail("top_k must be > 0 in the MoE setting");
    if (e > MAX_NUM_EXPERTS) return platform::failf("number of experts {} exceeds maximum {}", e, MAX_NUM_EXPERTS);
    if (offsets.size() != e) {
        return platform::fail("weight and routing offsets should have the same length, equal to the number of experts");
    }
    // Because top_k > 0 was checked above, this also forces e >= 2.
    if (top_k >= e) return platform::fail("top_k should be < number of experts");
    if (tail.expert_idx >= e) return platform::fail("expert_idx should be < number of experts");
    const std::uint64_t total = m * top_k;  // both below 2^32: exact
    if (total > kU32Max) return platform::fail("m * top_k overflows u32");
    // back() is valid here: e > 0 and offsets.size() == e were both checked above, so the vector
    // is non-empty.
    if (offsets.back() != total) {
        return check_messages::ensure_eq_failed(
            fmt::format("The last routing offset should be equal to the total number of routing entries (m*top_k={})",
                        total),
            std::uint64_t{offsets.back()}, total);
    }
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        if (offsets[i] < offsets[i - 1]) return platform::fail("The routing offsets must be monotonically non-decreasing");
    }
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        // This runs after the monotonic check, so each difference is the non-negative row count of
        // expert i.
        if (std::uint64_t{offsets[i]} - offsets[i - 1] > m) return platform::fail("One expert holds at most all m tokens.");
    }
    // Expert 0 starts at 0, so offsets[0] is its whole count; the gap loop above starts at i = 1
    // and never sees it.
    if (offsets.front() > m) {
        return platform::fail("The first routing offset should be <= m since expert 0 can hold at most m tokens");
    }
    // With e <= 1024 and n <= 2^24 this product fits easily in 64 bits; e = 16 with n = 2^20 gives
    // exactly 2^24 and passes.
    if (e * n > kTwo24) return platform::fail("Total number of columns across all experts must fit in 24 bits");

    // Every inner row must address one of this expert's routing entries.
    const std::uint64_t start = tail.expert_idx == 0 ? 0 : offsets[tail.expert_idx - 1];
    // Expert j owns the routing entries [offsets[j-1], offsets[j]), starting from 0 for expert 0;
    // offsets {3, 7, 12} with expert_idx 1 give [3, 7).
    const std::uint64_t end = offsets[tail.expert_idx];
    const std::vector<std::uint32_t> pattern = params.mining_config.rows_pattern.to_list();
    // Each pattern entry plus t_rows is an inner row. With start 3, end 7 and t_rows 1, entry 2
    // gives idx 6 and passes, while entry 3 gives 7 and fails the next-expert test.
    for (const std::uint32_t offset : pattern) {
        const std::uint64_t inner = std::uint64_t{params.t_rows} + offset;
        const std::uint64_t idx = start + inner;
        // This is tested before end, so an index past every real entry reports the padding message
        // even when it is also past end.
        if (idx >= total) {
            return platform::failf(
                "routing index {} (expert offset {} + inner {}) falls in the padding region (real routing entries {})", idx,
                start, inner, total);
        }
        if (idx >= end) {
            return platform::failf(
                "routing index {} (expert offset {} + inner {}) falls in the next expert's region (next expert offset {})",
                idx, start, inner, end);
        }
    }

    const auto& outer = tail.outer_indices;
    // The tile takes exactly one outer row of A per inner row of the pattern.
    if (outer.size() != pattern.size()) return platform::fail("outer_indices length must match a_inner_indices length");
    for (std::size_t i = 1; i < outer.size(); ++i) {
        if (outer[i] <= outer[i - 1]) return platform::fail("outer_indices must be sorted with no duplicates");
    }
    for (const std::uint32_t index : outer) {
        // Each outer index must be a row of A, that is, strictly below m.
        if (index >= m) return platform::fail("outer indices must be <= m");
    }
    return {};
}

}  // namespace

// Rank, k and the tile sizes are widened to 64 bits so that 4r^2, 16r and h * w cannot wrap. Dense
// bounds come first, then agreement on the MoE mode, then the MoE rules.
platform::Status public_params_sanity_check(const proof::PublicProofParams& params) {
    const auto& config = params.mining_config;
    const std::uint64_t r = config.rank;
    const std::uint64_t k = config.common_dim;
    const std::uint64_t h = config.hash_tile_h();
    const std::uint64_t w = config.hash_tile_w();

    // 1-6: rank and common dimension.
    if (r < 32 || r > 1024 || (r & (r - 1)) != 0) return platform::failf("Rank must be 2^5..2^10 || r={}", r);
    if (k > kTwo16) return platform::failf("k must be <= 2^16 || k={}", k);
    if (k % 64 != 0) return platform::failf("k must be divisible by 64 || k={}", k);
    // Together with the lower bounds, r = 32 allows k from 1024 (the floor beats 16r = 512) up to
    // 4r^2 = 4096, in steps of 64.
    if (k > 4 * r * r) return platform::failf("k must be no more than 4r^2 || k={} r={}", k, r);
    if (k < 16 * r) return platform::failf("k must be >= 16r || k={} r={}", k, r);
    if (k < 1024) return platform::failf("k must be >= 1024 || k={}", k);

    // 7-9: the hash tile.
    if (h % 2 != 0 || w % 2 != 0) {
        return platform::failf("Inner hash tile dimensions must be divisible by {} || h={} w={}", 2, h, w);
    }
    // For example, h = 4 and w = 8 give the minimum of 32.
    if (h * w < 32) return platform::failf("Inner hash size must be >= 32 || h={} w={}", h, w);
    if (h * w > 256) return platform::failf("Inner hash size must be <= 256 || h={} w={}", h, w);

    // 10-14: matrix sizes, worker input and tile placement.
    if (params.m > kTwo24) return platform::failf("m must be <= 2^24 || m={}", params.m);
    if (params.n > kTwo24) return platform::failf("n must be <= 2^24 || n={}", params.n);
    // k - k % r is k rounded down to whole rank slices, and the rank rule already guarantees r >=
    // 32. Example: h = w = 16 and k = 65536 give 32 * 65536 = 2 MiB, which is within the limit.
    const std::uint64_t worker_input = saturating_mul(h + w, k - k % r);
    if (worker_input > kWorkerInputLimit) {
        return platform::failf("Worker input supported up to 4 MiB, got {} bytes", worker_input);
    }
    const std::uint64_t rows_max = pattern_max(config.rows_pattern);
    // rows_max is 64-bit, so t_rows is widened and the sum cannot wrap.
    if (params.t_rows + rows_max >= params.m) {
        return platform::failf("t_rows={} + pattern max={} must be < m={}", params.t_rows, rows_max, params.m);
    }
    const std::uint64_t cols_max = pattern_max(config.cols_pattern);
    if (params.t_cols + cols_max >= params.n) {
        return platform::failf("t_cols={} + pattern max={} must be < n={}", params.t_cols, cols_max, params.n);
    }

    // 15: both sides agree on the mixture-of-experts mode.
    if (config.moe.has_value() != params.moe.has_value()) {
        return check_messages::ensure_eq_failed("mining_config.moe and public params moe must both be present or both absent",
                                                config.moe.has_value(), params.moe.has_value());
    }
    // A dense statement has passed every rule at this point.
    if (!config.moe) return {};
    return check_moe(params, *config.moe, *params.moe);
}

}  // namespace holvex::api::sanity_checks
