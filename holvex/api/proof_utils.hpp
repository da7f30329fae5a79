// Statement hashes shared by the miner and the verifiers: the job key, the
// chaining of the two commitment seeds, the jackpot hash of a transcript and
// the routing term of a mixture-of-experts commitment. All are plain or keyed
// BLAKE3 digests of byte strings (lumra_blake3::hasher::blake3_digest) and
// cannot fail.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "lumra_blake3/digest.hpp"

namespace holvex::api::proof_utils {

using lumra_blake3::hasher::Digest;
using lumra_blake3::hasher::Key;

// BLAKE3 of the 128 bytes header (76) || configuration (52).
Digest compute_job_key(const proof::IncompleteBlockHeader& header, const proof::MiningConfiguration& config);

// hash1 = BLAKE3(job_key || b_side), hash2 = BLAKE3(hash1 || a_side).
std::pair<Digest, Digest> chain_commitment(const Digest& job_key, const Digest& a_side, const Digest& b_side);

// The keyed BLAKE3 hash under `key` of the 16 words written as 64
// little-endian bytes in word order.
Digest compute_jackpot_hash(const std::array<std::uint32_t, 16>& transcript, const Key& key);

// BLAKE3(x || BLAKE3(y || h_off)) with h_off the keyed BLAKE3 hash under
// `key` of the offsets (u32 LE each) zero-padded to whole 1024-byte chunks.
// Binds the routing hash y and the routing end offsets into the A side x.
Digest compute_hash_activations(const Digest& x, const Digest& y, std::span<const std::uint32_t> offsets,
                                const Key& key);

}  // namespace holvex::api::proof_utils
