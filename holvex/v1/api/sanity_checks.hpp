// Version-1 statement rules and the jackpot test.
//
// public_params_sanity_check applies the version-1 job rules in a fixed
// order and reports the first that fails. The difficulty bound is the
// compact target of nbits (decoded exactly as in the current version)
// times the tile's work h * w * rounded k; unlike the later versions there
// is no rank penalty and no mixture-of-experts rule. A jackpot hash, read as
// a little-endian 256-bit number, passes when it is <= the bound.
#pragma once

#include <cstdint>

#include "holvex/v1/api/proof.hpp"
#include "platform/error.hpp"
#include "platform/u256.hpp"

namespace holvex::v1::api::sanity_checks {

// Rank, k, tile, matrix size, worker input and tile placement rules, then
// the reserved bytes; the first failing rule's message.
platform::Status public_params_sanity_check(const proof::PublicProofParams& params);

// compact_target(nbits) * work, or 2^256 - 1 when the product does not fit
// (logged at info level under "holvex::v1::api::sanity_checks"). The work is
// computed exactly. A rank of 0 is an internal failure (platform::Panic);
// callers run the sanity check first, which excludes it.
platform::U256 extract_difficulty_bound(std::uint32_t nbits, const proof::MiningConfiguration& config);

// hash_jackpot against the bound of `nbits` (when use_override is set) or of
// the header's nbits: "Jackpot condition not satisfied: hash does not meet
// difficulty target".
platform::Status check_jackpot_difficulty_with_nbits(const proof::PublicProofParams& params, bool use_override,
                                                     std::uint32_t nbits);

}  // namespace holvex::v1::api::sanity_checks
