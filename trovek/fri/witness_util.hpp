// Writing a native FRI proof and its claimed values into the targets a
// circuit allocated for them (the input side of in-circuit verification).
//
// The proof comes from outside the circuit and may have any shape: a proof
// whose shape differs from its targets (counts of caps, rounds, oracles,
// leaves, siblings, steps, evaluations or final coefficients) is an error
// value before anything is written, so a bad inner proof never reaches
// witness generation as a partly filled witness.
#pragma once

#include "platform/error.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/iop/witness.hpp"

namespace trovek::fri::witness_util {

// Batches and their values paired in order; a different number of batches,
// or of values within a batch, is the error "FRI openings do not fit their
// targets".
[[nodiscard]] platform::Status set_fri_openings(iop::witness::PartialWitness& witness,
                                                const structure::FriOpeningsTarget& targets,
                                                const structure::FriOpenings& openings);

// Caps, then per round the initial leaves and siblings and per step the
// evaluations and siblings, then the final polynomial, then pow_witness.
// Errors: "FRI proof does not fit its targets: {what}" for a shape
// difference; the first error of set_target otherwise.
[[nodiscard]] platform::Status set_fri_proof_target(iop::witness::PartialWitness& witness,
                                                    const proof::FriProofTarget& targets,
                                                    const proof::FriProof<hash::poseidon::PoseidonHash>& proof);

}  // namespace trovek::fri::witness_util
