// A decoded plain proof through everything a node does with one from a peer.
#pragma once

#include "holvex/ffi/plain_proof.hpp"

namespace lumra_fuzz {

// Re-encodes the proof (the decoder must read its own output back as the same
// value), checks certificate eligibility for versions 1 to 3 and runs the
// plain verifiers of versions 1, 2 and 3 against the fuzz job's header.
// Verdicts are not checked: any rejection is fine, a crash, an exception or
// a sanitizer report is the failure. Traps when the round trip differs.
void check_plain_proof(const holvex::ffi::plain_proof::PlainProof& proof);

}  // namespace lumra_fuzz
