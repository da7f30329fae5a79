// Plain-proof verification of proof versions 2 and 3 (version 3: salted
// noise seeds). No zero-knowledge machinery and no circuit cache: the plain
// proof is parsed and checked, the tile's noise and jackpot transcript are
// recomputed natively, and the jackpot hash is tested against the target and
// the rank-penalised target.
#pragma once

#include <cstdint>

#include "holvex/api/block_header.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "platform/error.hpp"

namespace holvex::api::verify {

// Nothing when the plain proof is a valid mining solution for the header;
// otherwise the first failure: parsing errors, the public-parameter checks,
// "MoE proof rejected by the dense-only softfork", "Matrix value {} out of
// range [-64, 64]", the jackpot and rank-penalty checks. The target uses
// `nbits` when use_override is set, else the header's. Never throws for any
// plain proof.
platform::Status verify_plain_proof(const proof::IncompleteBlockHeader& header, const ffi::plain_proof::PlainProof& plain,
                                    bool use_override, std::uint32_t nbits, bool salted);

}  // namespace holvex::api::verify
