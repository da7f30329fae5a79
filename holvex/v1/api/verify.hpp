// Version-1 plain-proof verification: is a plain proof a valid mining
// solution under the version-1 rules? No zero-knowledge proof, no circuit
// cache, no lock, no rank penalty; a mixture-of-experts part is ignored.
#pragma once

#include <cstdint>

#include "holvex/v1/api/plain_proof.hpp"
#include "platform/error.hpp"

namespace holvex::v1::api::verify {

// Success, or an error whose message says why the solution was rejected:
// parsing and the statement's sanity check (plain_proof.hpp), "Matrix value
// {} out of range [-64, 64]" for the first opened value outside the signal
// range (A strips before B^T strips), then the jackpot test against the
// target of `nbits` (use_override) or of the header's nbits. The recomputed
// jackpot hash replaces the statement's placeholder. Never throws for any
// plain-proof value. The noise is computed on the worker pool; the rest runs
// on the caller's thread.
platform::Status verify_plain_proof(const proof::IncompleteBlockHeader& header, const plain_proof::PlainProof& plain_proof,
                                    bool use_override, std::uint32_t nbits);

}  // namespace holvex::v1::api::verify
