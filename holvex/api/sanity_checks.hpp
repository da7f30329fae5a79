// Target arithmetic and statement checks shared by miners and verifiers.
//
// Difficulty: the header's compact `nbits` (mantissa = low 24 bits, bit
// 0x00800000 its sign, exponent = high byte) is decoded to a 256-bit target
// and scaled by the work of one hash tile, so that a tile with more work has
// an easier target per hash. A jackpot hash, read as a little-endian 256-bit
// number, passes when it is <= the scaled target. The rank penalty replaces
// the work by h * w * floor(k / r) * PENALTY_BASE_RANK, so a jackpot found at
// a rank above 128 must be correspondingly better.
//
// Work values are computed exactly (256-bit): no product wraps around.
// public_params_sanity_check applies the consensus bounds of a statement, in a
// fixed order, and reports the first rule that fails.
#pragma once

#include <cstdint>
#include <optional>

#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/public_params.hpp"
#include "platform/error.hpp"
#include "platform/u256.hpp"

namespace holvex::api::sanity_checks {

inline constexpr std::uint64_t PENALTY_BASE_RANK = 128;
inline constexpr std::size_t MAX_NUM_EXPERTS = proof::PublicProofParams::MAX_NUM_EXPERTS;

// The compact target of `nbits`: 0 for a zero mantissa, a zero exponent or the
// sign bit; mantissa >> 8 (3 - E) for E <= 3; otherwise mantissa << 8 (E - 3)
// modulo 2^256 (0 from E = 35 on).
platform::U256 compact_target(std::uint32_t nbits);

// target(nbits) * work, or 2^256 - 1 when that product does not fit (logged
// at info level under "holvex::api::sanity_checks"). Work 0 gives 0: only an
// all-zero hash passes a tile without work.
platform::U256 scale_target(std::uint32_t nbits, std::uint64_t work);
platform::U256 scale_target_wide(std::uint32_t nbits, const platform::U256& work);

// (k - k mod r) * h * w. A rank of 0 is an internal failure (remainder by zero).
platform::U256 mining_work(const proof::MiningConfiguration& config);
// h * w * floor(k / r) * PENALTY_BASE_RANK. A rank of 0 is an internal failure.
platform::U256 penalized_work(const proof::MiningConfiguration& config);

// The statement's jackpot hash against the target of the header's nbits (or
// the override) scaled by the mining work.
platform::Status check_jackpot_against_nbits(const proof::PublicProofParams& params, bool use_override,
                                             std::uint32_t nbits_override);

// Rank >= 128, non-zero penalised work, and the jackpot hash against the
// target scaled by the penalised work.
platform::Status check_rank_penalty(const proof::MiningConfiguration& config, const proof::Bytes32& jackpot_hash,
                                    std::uint32_t nbits);

// target * penalised work; nothing when that work is 0 or the product does
// not fit in 256 bits (never saturates).
std::optional<platform::U256> penalized_target_bound(const platform::U256& target,
                                                     const proof::MiningConfiguration& config);

// The bounds a statement must lie in (rank, k, tile size, m, n, worker
// input, tile placement, and the mixture-of-experts routing rules); the first
// failing rule's message, or success.
platform::Status public_params_sanity_check(const proof::PublicProofParams& params);

}  // namespace holvex::api::sanity_checks
