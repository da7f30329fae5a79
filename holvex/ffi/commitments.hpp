// The miner's side of the statement hashes: job key, the two commitment hashes
// that seed the noise and key the jackpot hash, and the Merkle openings of a
// winning tile. They equal what a verifier derives from the public proof
// parameters (PublicProofParams::job_key / commitment_hash) byte for byte,
// because both go through the same job-model helpers.
//
// Committed byte strings: a matrix flattened row after row (each int8 as its
// two's-complement byte) and the routing lists concatenated in expert order
// (each token index as 4 bytes little-endian), each padded with zeros to whole
// 1024-byte chunks and hashed or committed under the job key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/ffi/plain_proof.hpp"

namespace holvex::ffi::mine {

using Hash = std::array<std::uint8_t, 32>;
// One list of token indices per expert, in expert order.
using RoutingLists = std::vector<std::vector<std::uint32_t>>;

struct CommitmentHashes {
    Hash hash1;  // seeds the noise of B
    Hash hash2;  // seeds the noise of A and keys the jackpot hash
    std::vector<std::uint32_t> routing_end_offsets;  // empty without routing
};

// BLAKE3 of the 76 header bytes followed by the 52 configuration bytes.
Hash compute_job_key(const api::proof::IncompleteBlockHeader& header, const api::proof::MiningConfiguration& config);

// hA, hB = keyed hashes of the padded matrix bytes (salted with m and n under
// the domain keys when `salted`); with routing lists the A side also binds
// the routing hash and end offsets; hash1 = BLAKE3(job key || B side),
// hash2 = BLAKE3(hash1 || A side).
// Throws platform::Panic with "expert token count exceeds u32" or
// "cumulative routing offset exceeds u32; m * top_k too large".
CommitmentHashes compute_commitment_hash_with_offsets(const Hash& job_key, std::span<const std::uint8_t> padded_a,
                                                      std::span<const std::uint8_t> padded_bt,
                                                      const RoutingLists* routing, bool salted, std::uint32_t m,
                                                      std::uint32_t n);

// The same from the keyed hashes of the padded matrix bytes (a_side, b_side),
// computed by the caller.
CommitmentHashes commitment_hash_from_sides(const Hash& job_key, Hash a_side, Hash b_side,
                                            const RoutingLists* routing, bool salted, std::uint32_t m, std::uint32_t n);

// The running totals of the list lengths (panics as above).
std::vector<std::uint32_t> routing_end_offsets(const RoutingLists& routing);

// All lists concatenated, each entry as 4 bytes little-endian (unpadded).
std::vector<std::uint8_t> flatten_routing(const RoutingLists& routing);

// Opening of `row_indices` of a row-major matrix of `rows` rows of `row_len`
// bytes (`data` holds at least rows * row_len bytes; its bytes beyond are
// ignored): the keyed chunk tree over the padded matrix bytes and the
// multi-leaf proof of every chunk that holds a byte of an opened row.
plain_proof::MatrixMerkleProof build_matrix_proof(std::span<const std::uint8_t> data, std::size_t rows,
                                                  const Hash& job_key, std::span<const std::size_t> row_indices,
                                                  std::size_t row_len);

// Opening of the routing entries of expert `expert` at `positions` inside its
// list: the proof and the flat entry indices it opens (start + p each).
// Throws platform::Panic when the expert index is beyond the lists.
std::pair<lumra_blake3::merkle::MerkleProof, std::vector<std::size_t>> build_routing_proof(
    const RoutingLists& routing, const Hash& job_key, std::size_t expert, std::span<const std::size_t> positions);

}  // namespace holvex::ffi::mine
