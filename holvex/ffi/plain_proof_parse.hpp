// From a plain proof to the inputs of the prover and the plain verifier.
//
// PlainProof::parse_proof (declared with the record) checks a plain proof
// that may come from anyone and turns it into the public statement and the
// private witness. The helpers below are its steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "holvex/api/periodic_pattern.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/circuit/chip/blake3/program.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "platform/error.hpp"

namespace holvex::ffi::plain_proof {

using Strip = std::vector<std::uint8_t>;
using Hash = std::array<std::uint8_t, 32>;

// The canonical pattern of a strictly increasing index list and its offset
// (the first index). Errors start with "pattern parsing error".
platform::Result<std::pair<api::proof::PeriodicPattern, std::uint32_t>> list_to_pattern(
    std::span<const std::uint32_t> indices);

// Bytes [r*k, r*k + k_r) of the committed matrix for each row r, in order;
// "Failed to extract strip" wraps an extraction error.
platform::Result<std::vector<Strip>> extract_strips(std::span<const std::size_t> rows, const MatrixMerkleProof& proof,
                                                    std::size_t k, std::size_t k_r);

// Chaining values of the program's external subtrees: from the Merkle proofs'
// sibling ranges when one matches, else recomputed from the opened chunks.
platform::Result<std::vector<Hash>> compute_external_cvs(
    std::span<const circuit::chip::blake3::program::AuxiliaryCvLocation> locations, const PlainProof& proof,
    std::size_t k, const Hash& job_key);

// The 64-byte routing blocks that hold the tile's routing entries.
platform::Result<std::vector<Strip>> extract_routing_strips(const PlainProof& proof,
                                                            const api::proof::PublicProofParams& params);

// The routing proof's root recomputes under the job key, and every opened
// token is the routing entry at its inner position.
platform::Status verify_moe_routing(const MoEProofParams& moe, std::span<const std::size_t> outer_indices,
                                    const Hash& job_key);

}  // namespace holvex::ffi::plain_proof
