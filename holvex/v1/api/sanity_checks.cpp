// Version-1 statement rules, difficulty bound and jackpot test.
//
// Sums and products of statement fields are taken in 64 bits (saturating
// where a rule says so) or exactly, so that no hostile value wraps around a
// bound.
#include "holvex/v1/api/sanity_checks.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "holvex/api/check_messages.hpp"
#include "holvex/api/sanity_checks.hpp"
#include "platform/log.hpp"
#include "platform/panic.hpp"

namespace holvex::v1::api::sanity_checks {

namespace {

using platform::U256;

constexpr std::uint64_t kMaxK = 1u << 16;
constexpr std::uint64_t kMaxDim = 1u << 24;
constexpr std::uint64_t kWorkerInputLimit = 4u << 20;  // 4 MiB
constexpr const char* kLogTarget = "holvex::v1::api::sanity_checks";

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// The largest index of a pattern's list. A hand-built record whose true
// index count exceeds its 32-bit size cannot be listed; 2^32 - 1 bounds every
// u32 entry and makes the placement rules reject it.
std::uint64_t pattern_max(const proof::PeriodicPattern& pattern) {
    if (pattern.index_count() != pattern.size()) return std::numeric_limits<std::uint32_t>::max();
    const auto list = pattern.to_list();
    return list.empty() ? 0 : *std::max_element(list.begin(), list.end());
}

}  // namespace

platform::Status public_params_sanity_check(const proof::PublicProofParams& params) {
    const proof::MiningConfiguration& config = params.mining_config;
    const std::uint64_t k = config.common_dim;
    const std::uint64_t r = config.rank;
    const std::uint64_t h = config.hash_tile_h();
    const std::uint64_t w = config.hash_tile_w();

    if (r < 32 || r > 1024 || !std::has_single_bit(r)) return platform::failf("Rank must be 2^5..2^10 || r={}", r);
    if (k > kMaxK) return platform::failf("k must be <= 2^16 || k={}", k);
    if (k % 64 != 0) return platform::failf("k must be divisible by 64 || k={}", k);
    if (k > 4 * r * r) return platform::failf("k must be no more than 4r^2 || k={} r={}", k, r);
    if (k < 16 * r) return platform::failf("k must be >= 16r || k={} r={}", k, r);
    if (k < 1024) return platform::failf("k must be >= 1024 || k={}", k);
    if (h % 2 != 0 || w % 2 != 0) {
        return platform::failf("Inner hash tile dimensions must be divisible by {} || h={} w={}", 2, h, w);
    }
    if (h * w < 32) return platform::failf("Inner hash size must be >= 32 || h={} w={}", h, w);
    if (params.m > kMaxDim) return platform::failf("m must be <= 2^24 || m={}", params.m);
    if (params.n > kMaxDim) return platform::failf("n must be <= 2^24 || n={}", params.n);

    const std::uint64_t rounded_k = config.rounded_common_dim();
    const std::uint64_t worker_input = saturating_mul(h + w, rounded_k);
    if (worker_input > kWorkerInputLimit) {
        return platform::failf("Worker input supported up to 4 MiB, got {} bytes", worker_input);
    }

    // Both lists are short here: the worker input bounds h + w.
    const std::uint64_t rows_max = pattern_max(config.rows_pattern);
    if (params.t_rows + rows_max >= params.m) {
        return platform::failf("t_rows={} + pattern max={} must be < m={}", params.t_rows, rows_max, params.m);
    }
    const std::uint64_t cols_max = pattern_max(config.cols_pattern);
    if (params.t_cols + cols_max >= params.n) {
        return platform::failf("t_cols={} + pattern max={} must be < n={}", params.t_cols, cols_max, params.n);
    }

    if (std::any_of(config.reserved.begin(), config.reserved.end(), [](std::uint8_t b) { return b != 0; })) {
        return holvex::api::check_messages::ensure_eq_failed(
            fmt::format("Reserved must be {} bytes and all zeros", config.reserved.size()), config.reserved,
            proof::Bytes32{});
    }
    return {};
}

U256 extract_difficulty_bound(std::uint32_t nbits, const proof::MiningConfiguration& config) {
    if (config.rank == 0) platform::panic("attempt to calculate the remainder with a divisor of zero");
    const U256 target = holvex::api::sanity_checks::compact_target(nbits);
    const U256 work = U256(config.hash_tile_h()) * config.hash_tile_w() * config.rounded_common_dim();
    const U256 max = std::numeric_limits<U256>::max();
    if (work == 0) return 0;  // no tile without work exists after the sanity check
    if (target <= max / work) return target * work;
    // target > max / work >= 0, so target is non-zero here.
    const auto log = platform::log::logger(kLogTarget);
    if (log->should_log(spdlog::level::info)) {
        log->info("Difficulty is too easy: hardness={} h*w*k={}", (max / target).str(), work.str());
    }
    return max;
}

platform::Status check_jackpot_difficulty_with_nbits(const proof::PublicProofParams& params, bool use_override,
                                                     std::uint32_t nbits) {
    const std::uint32_t compact = use_override ? nbits : params.header.nbits;
    const U256 bound = extract_difficulty_bound(compact, params.mining_config);
    if (platform::u256_from_le(params.hash_jackpot) > bound) {
        return platform::fail("Jackpot condition not satisfied: hash does not meet difficulty target");
    }
    return {};
}

}  // namespace holvex::v1::api::sanity_checks
