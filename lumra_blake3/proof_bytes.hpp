// The byte form of a MerkleProof, embedded in the plain proof's binary form.
//
// Fixed-width little-endian integers, 64-bit counts, no padding, no tags:
//   leaf_data     u64 N, then N times (u64 length = 1024, the chunk bytes)
//   leaf_indices  u64 M, then M u64 values
//   total_leaves  u64
//   root          32 bytes
//   siblings      u64 S, then S times 32 bytes
// 64 + 1032 N + 8 M + 32 S bytes in all. The reader checks only the shape
// (chunk lengths, end of input); consumers check the contents.
#pragma once

#include <cstddef>

#include "lumra_blake3/merkle_proof.hpp"
#include "platform/byte_io.hpp"
#include "platform/error.hpp"

namespace lumra_blake3::merkle {

// Bytes that write_merkle_proof appends (the writer's size pass).
std::size_t merkle_proof_byte_size(const MerkleProof& proof);

// Appends the proof at the writer's position.
void write_merkle_proof(platform::ByteWriter& out, const MerkleProof& proof);

// Reads a proof from the reader's position. Fails with "leaf data must be
// CHUNK_LEN bytes" for a chunk of another length, and with the reader's
// end-of-input error when the input ends early.
platform::Result<MerkleProof> read_merkle_proof(platform::ByteReader& in);

}  // namespace lumra_blake3::merkle
