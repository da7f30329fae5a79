// PublicProofParams: job key and the two commitment seeds of a statement.
// They must equal what the miner computes from the matrices themselves.
#include "holvex/api/commitment_salt.hpp"
#include "holvex/api/proof_utils.hpp"
#include "holvex/api/public_params.hpp"

namespace holvex::api::proof {

Bytes32 PublicProofParams::job_key() const { return proof_utils::compute_job_key(header, mining_config); }

std::pair<Bytes32, Bytes32> PublicProofParams::commitment_hash(const Bytes32& key) const {
    Bytes32 a_side = hash_a;
    Bytes32 b_side = hash_b;
    if (salted) {
        a_side = commitment_salt::salted_hash_a(a_side, m);
        b_side = commitment_salt::salted_hash_b(b_side, n);
    }
    if (moe) {
        a_side = proof_utils::compute_hash_activations(a_side, moe->hash_routing, moe->routing_offsets, key);
    }
    return proof_utils::chain_commitment(key, a_side, b_side);
}

}  // namespace holvex::api::proof
