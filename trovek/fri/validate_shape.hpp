// Shape validation of a FRI proof against the parameters: every list a
// verifier indexes has the length the parameters imply. It runs before
// anything reads the proof, so a proof from untrusted bytes can be walked
// without bounds failures afterwards.
//
// Oracles named in the omitted list are skipped: their leaves come from the
// caller, not from the proof. The number of query rounds is checked by the
// verifier, not here.
#pragma once

#include <cstddef>
#include <span>

#include "platform/error.hpp"
#include "trovek/fri/config.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"

namespace trovek::fri::validate_shape {

// Success, or the first failed condition as "Condition failed: `...`".
template <class H>
[[nodiscard]] platform::Status validate_batch_fri_proof_shape(const proof::FriProof<H>& proof,
                                                              std::span<const structure::FriInstanceInfo> instances,
                                                              const FriParams& params,
                                                              std::span<const std::size_t> omitted_oracles = {});

}  // namespace trovek::fri::validate_shape
