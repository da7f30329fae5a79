/*
 * Copies a native Poseidon FRI proof and its opened values into the witness targets of a circuit.
 * Before any element of a list is written, local checks compare the target list with its proof
 * list: paired demands equal lengths, too_short only that the target is not shorter. Where a
 * target is longer, set_siblings and the cap and step loops pad the surplus with zero digests and
 * zero extension values, so a fixed-shape circuit can take a smaller proof. Every failure is
 * returned through TRY at the first bad list, leaving the witness partly filled.
 */
#include "trovek/fri/witness_util.hpp"

#include <algorithm>
#include <string_view>

namespace trovek::fri::witness_util {

using hash::poseidon::PoseidonHash;
using field::GoldilocksField;
using field::QuadraticExtension;
using platform::Status;

namespace {

// Paired lists of the proof and its targets must match one to one; the
// proof is untrusted, so a difference is an error value.
Status paired(std::size_t target_len, std::size_t proof_len, std::string_view what) {
    if (target_len != proof_len) {
        return platform::failf("fri_proof->{}'s target length {} differs from the proof length {}", what, target_len,
                               proof_len);
    }
    return {};
}

// `what` is the list's name in possessive form ("final_poly's", "siblings'").
Status too_short(std::size_t target_len, std::size_t proof_len, std::string_view what) {
    // Only a shorter target fails; an equal or longer one passes and the caller pads the surplus.
    if (target_len < proof_len) return platform::failf("fri_proof->{} target length is less than the proof length", what);
    return {};
}

// Writes zero into every element of one digest target; this is the padding for unused siblings and
// cap hashes.
Status set_zero_hash(iop::witness::PartialWitness& w, const hash::hash_types::HashOutTarget& h) {
    for (const auto& t : h.elements) TRY(w.set_target(t, GoldilocksField::zero()));
    return {};
}

// The proof's siblings, then zero digests for the rest of the target path.
Status set_siblings(iop::witness::PartialWitness& w, const hash::merkle_proofs::MerkleProofTarget& t,
                    const hash::merkle_proofs::MerkleProof<PoseidonHash>& p, std::string_view what) {
    // Checked first so p.siblings is never indexed past its end; e.g. 5 target siblings and 3
    // proof siblings set indices 0 to 2 from the proof and 3 and 4 to zero digests.
    TRY(too_short(t.siblings.size(), p.siblings.size(), what));
    for (std::size_t i = 0; i < t.siblings.size(); ++i) {
        if (i < p.siblings.size()) {
            TRY(w.set_hash_target(t.siblings[i], p.siblings[i]));
        } else {
            TRY(set_zero_hash(w, t.siblings[i]));
        }
    }
    return {};
}

}  // namespace

Status set_fri_openings(iop::witness::PartialWitness& witness, const structure::FriOpeningsTarget& targets,
                        const structure::FriOpenings& openings) {
    if (targets.batches.size() != openings.batches.size()) {
        return platform::fail("FRI openings do not fit their targets");
    }
    for (std::size_t b = 0; b < targets.batches.size(); ++b) {
        const auto& tv = targets.batches[b].values;
        const auto& v = openings.batches[b].values;
        // Values past the shorter list are left unassigned, neither zeroed nor reported as an
        // error.
        for (std::size_t i = 0; i < std::min(tv.size(), v.size()); ++i) TRY(witness.set_extension_target(tv[i], v[i]));
    }
    return {};
}

Status set_fri_proof_target(iop::witness::PartialWitness& witness, const proof::FriProofTarget& targets,
                            const proof::FriProof<PoseidonHash>& proof) {
    TRY(witness.set_target(targets.pow_witness, proof.pow_witness));

    TRY(too_short(targets.final_poly.size(), proof.final_poly.coeffs.size(), "final_poly's"));
    for (std::size_t i = 0; i < targets.final_poly.size(); ++i) {
        // E.g. 4 target coefficients and a proof polynomial with 2 coefficients: targets 0 and 1
        // take the proof's values, targets 2 and 3 receive zero.
        const auto v = i < proof.final_poly.coeffs.size() ? proof.final_poly.coeffs[i] : QuadraticExtension::zero();
        TRY(witness.set_extension_target(targets.final_poly[i], v));
    }

    TRY(too_short(targets.commit_phase_merkle_caps.size(), proof.commit_phase_merkle_caps.size(),
                  "commit_phase_merkle_caps's"));
    for (std::size_t i = 0; i < targets.commit_phase_merkle_caps.size(); ++i) {
        const auto& cap_t = targets.commit_phase_merkle_caps[i];
        if (i < proof.commit_phase_merkle_caps.size()) {
            TRY(witness.set_cap_target(cap_t, proof.commit_phase_merkle_caps[i]));
        } else {
            for (const auto& h : cap_t.hashes) TRY(set_zero_hash(witness, h));
        }
    }

    // Rounds must match exactly, which keeps the index into proof.query_round_proofs in range
    // below.
    TRY(paired(targets.query_round_proofs.size(), proof.query_round_proofs.size(), "query_round_proofs"));
    for (std::size_t r = 0; r < targets.query_round_proofs.size(); ++r) {
        const auto& tr = targets.query_round_proofs[r];
        const auto& pr = proof.query_round_proofs[r];
        const auto& te = tr.initial_trees_proof.evals_proofs;
        const auto& pe = pr.initial_trees_proof.evals_proofs;
        TRY(paired(te.size(), pe.size(), "query_round_proofs->initial_trees_proof->evals_proofs"));
        for (std::size_t j = 0; j < te.size(); ++j) {
            // Each opened leaf must match its target element for element, unlike the sibling path,
            // which may be padded.
            TRY(paired(te[j].first.size(), pe[j].first.size(),
                       "query_round_proofs->initial_trees_proof->evals_proofs->leaf"));
            for (std::size_t k = 0; k < te[j].first.size(); ++k) TRY(witness.set_target(te[j].first[k], pe[j].first[k]));
            TRY(set_siblings(witness, te[j].second, pe[j].second,
                             "query_round_proofs->initial_trees_proof->evals_proofs->siblings'"));
        }
        for (std::size_t s = 0; s < tr.steps.size(); ++s) {
            const auto& step_t = tr.steps[s];
            // A round whose proof has fewer steps than the target gets whole zero steps; the
            // proof's extra steps, if any, are never read.
            if (s < pr.steps.size()) {
                const auto& step = pr.steps[s];
                // Equal lengths keep step.evals[k] in range.
                TRY(paired(step_t.evals.size(), step.evals.size(), "query_round_proofs->steps->evals"));
                for (std::size_t k = 0; k < step_t.evals.size(); ++k) {
                    TRY(witness.set_extension_target(step_t.evals[k], step.evals[k]));
                }
                TRY(set_siblings(witness, step_t.merkle_proof, step.merkle_proof,
                                 "query_round_proofs->steps->merkle_proof->siblings'"));
            } else {
                for (const auto& e : step_t.evals) TRY(witness.set_extension_target(e, QuadraticExtension::zero()));
                for (const auto& h : step_t.merkle_proof.siblings) TRY(set_zero_hash(witness, h));
            }
        }
    }
    return {};
}

}  // namespace trovek::fri::witness_util
