// Writing a native FRI proof and its claimed values into the targets a
// circuit allocated for them (the input side of in-circuit verification).
//
// Targets may be larger than the proof (a maximum shape): the extra final
// coefficients, caps, siblings and steps are filled with zeros. The proof
// comes from outside the circuit and may have any shape: a target list
// shorter than the proof's, or paired lists (rounds, oracles, leaves, step
// evaluations) of different lengths, are error values, never failures.
#pragma once

#include "platform/error.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/iop/witness.hpp"

namespace trovek::fri::witness_util {

// Batches paired one to one (a different number is the error "FRI openings
// do not fit their targets"); within a batch values paired up to the
// shorter list.
[[nodiscard]] platform::Status set_fri_openings(iop::witness::PartialWitness& witness,
                                                const structure::FriOpeningsTarget& targets,
                                                const structure::FriOpenings& openings);

// pow_witness, final_poly, the commit-phase caps, then per round the
// initial leaves and siblings and the steps. Errors, at the first failing
// assignment (earlier assignments stay): "fri_proof->{list}'s target length
// is less than the proof length" (final_poly, commit_phase_merkle_caps and
// the sibling lists), "fri_proof->{list}'s target length {} differs from
// the proof length {}" (paired lists), and those of set_target. Proof steps
// beyond the target's are ignored.
[[nodiscard]] platform::Status set_fri_proof_target(iop::witness::PartialWitness& witness,
                                                    const proof::FriProofTarget& targets,
                                                    const proof::FriProof<hash::poseidon::PoseidonHash>& proof);

}  // namespace trovek::fri::witness_util
