#include "trovek/fri/witness_util.hpp"

#include <string_view>

namespace trovek::fri::witness_util {

using hash::poseidon::PoseidonHash;
using platform::Status;

namespace {

Status misfit(std::string_view what) { return platform::failf("FRI proof does not fit its targets: {}", what); }

Status check_merkle_proof(const hash::merkle_proofs::MerkleProofTarget& t,
                          const hash::merkle_proofs::MerkleProof<PoseidonHash>& p) {
    if (t.siblings.size() != p.siblings.size()) return misfit("Merkle path length");
    return {};
}

Status check_shape(const proof::FriProofTarget& t, const proof::FriProof<PoseidonHash>& p) {
    if (t.commit_phase_merkle_caps.size() != p.commit_phase_merkle_caps.size()) return misfit("commit-phase caps");
    for (std::size_t i = 0; i < t.commit_phase_merkle_caps.size(); ++i) {
        if (t.commit_phase_merkle_caps[i].hashes.size() != p.commit_phase_merkle_caps[i].hashes.size()) {
            return misfit("cap size");
        }
    }
    if (t.query_round_proofs.size() != p.query_round_proofs.size()) return misfit("query rounds");
    for (std::size_t r = 0; r < t.query_round_proofs.size(); ++r) {
        const auto& tr = t.query_round_proofs[r];
        const auto& pr = p.query_round_proofs[r];
        const auto& te = tr.initial_trees_proof.evals_proofs;
        const auto& pe = pr.initial_trees_proof.evals_proofs;
        if (te.size() != pe.size()) return misfit("initial oracles");
        for (std::size_t j = 0; j < te.size(); ++j) {
            if (te[j].first.size() != pe[j].first.size()) return misfit("initial leaf length");
            TRY(check_merkle_proof(te[j].second, pe[j].second));
        }
        if (tr.steps.size() != pr.steps.size()) return misfit("query steps");
        for (std::size_t s = 0; s < tr.steps.size(); ++s) {
            if (tr.steps[s].evals.size() != pr.steps[s].evals.size()) return misfit("step evaluations");
            TRY(check_merkle_proof(tr.steps[s].merkle_proof, pr.steps[s].merkle_proof));
        }
    }
    if (t.final_poly.size() != p.final_poly.coeffs.size()) return misfit("final polynomial length");
    return {};
}

Status set_merkle_proof(iop::witness::PartialWitness& w, const hash::merkle_proofs::MerkleProofTarget& t,
                        const hash::merkle_proofs::MerkleProof<PoseidonHash>& p) {
    for (std::size_t i = 0; i < t.siblings.size(); ++i) TRY(w.set_hash_target(t.siblings[i], p.siblings[i]));
    return {};
}

}  // namespace

Status set_fri_openings(iop::witness::PartialWitness& witness, const structure::FriOpeningsTarget& targets,
                        const structure::FriOpenings& openings) {
    if (targets.batches.size() != openings.batches.size()) {
        return platform::fail("FRI openings do not fit their targets");
    }
    for (std::size_t b = 0; b < targets.batches.size(); ++b) {
        if (targets.batches[b].values.size() != openings.batches[b].values.size()) {
            return platform::fail("FRI openings do not fit their targets");
        }
    }
    for (std::size_t b = 0; b < targets.batches.size(); ++b) {
        const auto& tv = targets.batches[b].values;
        const auto& v = openings.batches[b].values;
        for (std::size_t i = 0; i < tv.size(); ++i) TRY(witness.set_extension_target(tv[i], v[i]));
    }
    return {};
}

Status set_fri_proof_target(iop::witness::PartialWitness& witness, const proof::FriProofTarget& targets,
                            const proof::FriProof<PoseidonHash>& proof) {
    TRY(check_shape(targets, proof));
    for (std::size_t i = 0; i < targets.commit_phase_merkle_caps.size(); ++i) {
        TRY(witness.set_cap_target(targets.commit_phase_merkle_caps[i], proof.commit_phase_merkle_caps[i]));
    }
    for (std::size_t r = 0; r < targets.query_round_proofs.size(); ++r) {
        const auto& tr = targets.query_round_proofs[r];
        const auto& pr = proof.query_round_proofs[r];
        for (std::size_t j = 0; j < tr.initial_trees_proof.evals_proofs.size(); ++j) {
            const auto& [leaf_t, path_t] = tr.initial_trees_proof.evals_proofs[j];
            const auto& [leaf, path] = pr.initial_trees_proof.evals_proofs[j];
            for (std::size_t k = 0; k < leaf_t.size(); ++k) TRY(witness.set_target(leaf_t[k], leaf[k]));
            TRY(set_merkle_proof(witness, path_t, path));
        }
        for (std::size_t s = 0; s < tr.steps.size(); ++s) {
            for (std::size_t k = 0; k < tr.steps[s].evals.size(); ++k) {
                TRY(witness.set_extension_target(tr.steps[s].evals[k], pr.steps[s].evals[k]));
            }
            TRY(set_merkle_proof(witness, tr.steps[s].merkle_proof, pr.steps[s].merkle_proof));
        }
    }
    for (std::size_t i = 0; i < targets.final_poly.size(); ++i) {
        TRY(witness.set_extension_target(targets.final_poly[i], proof.final_poly.coeffs[i]));
    }
    return witness.set_target(targets.pow_witness, proof.pow_witness);
}

}  // namespace trovek::fri::witness_util
