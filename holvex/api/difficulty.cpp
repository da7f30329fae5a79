// Compact target decoding, scaling by work, jackpot and rank-penalty checks.
#include <limits>

#include "holvex/api/sanity_checks.hpp"
#include "platform/log.hpp"
#include "platform/panic.hpp"

namespace holvex::api::sanity_checks {

using platform::U256;

namespace {

// This is 2^256 - 1. Dividing it by a work gives the largest target whose product with that work
// still fits.
const U256 kMax = std::numeric_limits<U256>::max();

// h * w: each a 32-bit size, their product exact in 64 bits.
std::uint64_t tile_area(const proof::MiningConfiguration& config) {
    return std::uint64_t{config.hash_tile_h()} * config.hash_tile_w();
}

void require_rank(const proof::MiningConfiguration& config) {
    // Both work functions call this first, so a rank of 0 stops with a panic. Otherwise it would
    // give zero work, or a division by zero in penalized_work.
    if (config.rank == 0) platform::panic("attempt to calculate the remainder with a divisor of zero");
}

// The hash is read as a little-endian 256-bit number, and a hash equal to the target passes.
bool hash_meets(const proof::Bytes32& hash, const U256& target) { return platform::u256_from_le(hash) <= target; }

}  // namespace

U256 compact_target(std::uint32_t nbits) {
    const std::uint32_t mantissa = nbits & 0x00ffffffu;
    const std::uint32_t exponent = nbits >> 24;
    // A zero mantissa, a zero exponent or a set sign bit (0x00800000) all give target 0.
    if (mantissa == 0 || exponent == 0 || (mantissa & 0x00800000u) != 0) return 0;
    // Small exponents shift the mantissa right: nbits 0x02123456 gives 0x123456 >> 8 = 0x1234.
    if (exponent <= 3) return U256(mantissa >> (8 * (3 - exponent)));
    const std::uint32_t shift = 8 * (exponent - 3);
    // Exponent 35 or more would shift by 256 bits or more, and such targets count as 0.
    if (shift >= 256) return 0;
    return U256(mantissa) << shift;  // bits beyond 255 are dropped
}

U256 scale_target_wide(std::uint32_t nbits, const U256& work) {
    const U256 target = compact_target(nbits);
    // Zero work gives target 0 before kMax is divided by it.
    if (work == 0) return 0;
    // Work 4 gives a limit of (2^256 - 1) / 4 = 2^254 - 1, and any larger target saturates.
    const U256 limit = kMax / work;
    if (target <= limit) return target * work;
    // target > limit >= 0, so target is non-zero here.
    platform::log::logger("holvex::api::sanity_checks")
        ->info("Difficulty is too easy: hardness={} adjustment_factor={}", (kMax / target).str(), work.str());
    // Saturating at kMax lets every hash meet the target.
    return kMax;
}

U256 scale_target(std::uint32_t nbits, std::uint64_t work) { return scale_target_wide(nbits, U256(work)); }

U256 mining_work(const proof::MiningConfiguration& config) {
    require_rank(config);
    // For example, common_dim 100, rank 16, h 8 and w 4 give 96 * 32 = 3072.
    return U256(config.rounded_common_dim()) * tile_area(config);
}

U256 penalized_work(const proof::MiningConfiguration& config) {
    require_rank(config);
    // Integer division drops the rest of common_dim, so 100 / 16 counts 6 slices, and the work is
    // h*w * 6 * PENALTY_BASE_RANK.
    return U256(tile_area(config)) * (config.common_dim / config.rank) * PENALTY_BASE_RANK;
}

platform::Status check_jackpot_against_nbits(const proof::PublicProofParams& params, bool use_override,
                                             std::uint32_t nbits_override) {
    // The override replaces the header's nbits only for this check; the header itself is left
    // unchanged.
    const std::uint32_t nbits = use_override ? nbits_override : params.header.nbits;
    const U256 target = scale_target_wide(nbits, mining_work(params.mining_config));
    if (!hash_meets(params.hash_jackpot, target)) {
        return platform::fail("Jackpot condition not satisfied: hash does not meet difficulty target");
    }
    return {};
}

platform::Status check_rank_penalty(const proof::MiningConfiguration& config, const proof::Bytes32& jackpot_hash,
                                    std::uint32_t nbits) {
    if (config.rank < PENALTY_BASE_RANK) {
        return platform::failf("Rank must be >= {} || r={}", PENALTY_BASE_RANK, config.rank);
    }
    const U256 work = penalized_work(config);
    // Zero work would make scale_target_wide return target 0, so it is reported as a degenerate
    // configuration instead.
    if (work == 0) {
        return platform::failf("Degenerate mining configuration: h*w={} dot_product_length={}", tile_area(config),
                               config.rounded_common_dim());
    }
    if (!hash_meets(jackpot_hash, scale_target_wide(nbits, work))) {
        return platform::fail("Jackpot condition not satisfied: hash does not meet the rank-penalized difficulty target");
    }
    return {};
}

std::optional<U256> penalized_target_bound(const U256& target, const proof::MiningConfiguration& config) {
    const U256 work = penalized_work(config);
    if (work == 0) return std::nullopt;
    // When target * work would overflow, this returns nullopt rather than saturating the way
    // scale_target_wide does.
    if (target > kMax / work) return std::nullopt;
    return target * work;
}

}  // namespace holvex::api::sanity_checks
