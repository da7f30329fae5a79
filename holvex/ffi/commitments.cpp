// Job key, commitment hashes and Merkle openings of the miner.
#include "holvex/ffi/commitments.hpp"

#include <limits>

#include "holvex/api/commitment_salt.hpp"
#include "holvex/api/proof_utils.hpp"
#include "lumra_blake3/blake3_hasher.hpp"
#include "lumra_blake3/digest.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_blake3/padding.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::ffi::mine {

using lumra_blake3::hasher::blake3_digest;
using lumra_blake3::merkle::MerkleTree;

Hash compute_job_key(const api::proof::IncompleteBlockHeader& header, const api::proof::MiningConfiguration& config) {
    // Going through the job-model helper gives the verifier's job key byte for byte.
    return api::proof_utils::compute_job_key(header, config);
}

std::vector<std::uint32_t> routing_end_offsets(const RoutingLists& routing) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(routing.size());
    // The running total is kept in 64 bits, so it cannot wrap before the u32 check. List lengths
    // 3, 0, 5 give offsets 3, 3, 8, and no lists give no offsets.
    std::uint64_t total = 0;
    for (const auto& list : routing) {
        if (list.size() > std::numeric_limits<std::uint32_t>::max()) platform::panic("expert token count exceeds u32");
        total += list.size();
        if (total > std::numeric_limits<std::uint32_t>::max()) {
            platform::panic("cumulative routing offset exceeds u32; m * top_k too large");
        }
        offsets.push_back(static_cast<std::uint32_t>(total));
    }
    return offsets;
}

std::vector<std::uint8_t> flatten_routing(const RoutingLists& routing) {
    std::vector<std::uint8_t> bytes;
    for (const auto& list : routing) {
        for (std::uint32_t t : list) {
            // Bytes are written least significant first whatever the host order, so 258 becomes 02
            // 01 00 00. Callers pad the result to whole chunks themselves.
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(t >> (8 * b)));
        }
    }
    return bytes;
}

CommitmentHashes compute_commitment_hash_with_offsets(const Hash& job_key, std::span<const std::uint8_t> padded_a,
                                                      std::span<const std::uint8_t> padded_bt,
                                                      const RoutingLists* routing, bool salted, std::uint32_t m,
                                                      std::uint32_t n) {
    // The two sides are hashed at the same time, each split over the pool.
    const lumra_blake3::hasher::Blake3Hasher hasher(job_key);
    // join runs both keyed hashes at once and returns them in argument order, A side first.
    const auto [a_side, b_side] = platform::pool::join([&] { return hasher.keyed_hash(padded_a); },
                                                       [&] { return hasher.keyed_hash(padded_bt); });
    return commitment_hash_from_sides(job_key, a_side, b_side, routing, salted, m, n);
}

CommitmentHashes commitment_hash_from_sides(const Hash& job_key, Hash a_side, Hash b_side,
                                            const RoutingLists* routing, bool salted, std::uint32_t m,
                                            std::uint32_t n) {
    // Salting happens before the routing is bound, so the routing hash is folded into the salted A
    // side.
    if (salted) {
        a_side = api::commitment_salt::salted_hash_a(a_side, m);
        b_side = api::commitment_salt::salted_hash_b(b_side, n);
    }
    CommitmentHashes out;
    // Without routing, the offsets stay empty and the A side goes into the chain unchanged.
    if (routing) {
        out.routing_end_offsets = routing_end_offsets(*routing);
        const Hash routing_hash =
            blake3_digest(lumra_blake3::merkle::pad_to_chunk_boundary(flatten_routing(*routing)), job_key);
        a_side = api::proof_utils::compute_hash_activations(a_side, routing_hash, out.routing_end_offsets, job_key);
    }
    // The same chaining as the verifier: hash1 from the B side, hash2 from hash1 and the A side.
    std::tie(out.hash1, out.hash2) = api::proof_utils::chain_commitment(job_key, a_side, b_side);
    return out;
}

plain_proof::MatrixMerkleProof build_matrix_proof(std::span<const std::uint8_t> data, std::size_t rows,
                                                  const Hash& job_key, std::span<const std::size_t> row_indices,
                                                  std::size_t row_len) {
    const std::size_t len = rows * row_len;
    LUMRA_ASSERT(data.size() >= len);
    // Only the first rows * row_len bytes are committed, padded with zeros to whole chunks.
    const MerkleTree tree(lumra_blake3::merkle::pad_to_chunk_boundary(data.first(len)), job_key);
    const auto leaves = MerkleTree::compute_leaf_indices_from_rows(row_indices, {rows, row_len});
    plain_proof::MatrixMerkleProof out;
    out.proof = tree.get_multileaf_proof(leaves);
    out.row_indices.assign(row_indices.begin(), row_indices.end());
    return out;
}

std::pair<lumra_blake3::merkle::MerkleProof, std::vector<std::size_t>> build_routing_proof(
    const RoutingLists& routing, const Hash& job_key, std::size_t expert, std::span<const std::size_t> positions) {
    // The expert index is checked before any tree is built.
    if (expert >= routing.size()) platform::panicf("expert index {} out of bounds for {} experts", expert, routing.size());
    const MerkleTree tree(lumra_blake3::merkle::pad_to_chunk_boundary(flatten_routing(routing)), job_key);
    std::size_t start = 0;
    // start counts the entries of earlier experts. With lengths 3, 0, 5 and expert 2, start is 3,
    // and positions 0 and 4 become entries 3 and 7.
    for (std::size_t x = 0; x < expert; ++x) start += routing[x].size();
    std::vector<std::size_t> entries;
    entries.reserve(positions.size());
    for (std::size_t p : positions) entries.push_back(start + p);
    std::size_t total = start;
    for (std::size_t x = expert; x < routing.size(); ++x) total += routing[x].size();
    // Every entry is a 4-byte row of the flattened string, so the shape {total, 4} maps entries to
    // the chunks flatten_routing laid them in.
    const auto leaves = MerkleTree::compute_leaf_indices_from_rows(entries, {total, 4});
    return {tree.get_multileaf_proof(leaves), std::move(entries)};
}

}  // namespace holvex::ffi::mine
