// Plain proofs: what mining returns and what the zero-knowledge prover and the
// plain verifier take in.
//
// A plain proof carries the job's dimensions, the Merkle openings of the
// winning tile's rows of A and of B transposed, and for a mixture-of-experts
// job the routing section that ties the opened tokens to one expert. The
// records are plain values without invariants: any values can be built and
// encoded; every consistency check happens when a proof is parsed
// (plain_proof_parse.hpp), because a plain proof may come from anyone.
//
// Byte form (all integers little-endian, every usize as 8 bytes, lists as an
// 8-byte count and their elements, the optional MoE part as a tag byte 0/1):
//   m, n, k, noise_rank | a | bt | moe tag | moe
//   MatrixMerkleProof: MerkleProof byte form, row_indices (u64 each)
//   MoEProofParams: e, top_k (u64), expert_idx (u16), routing_end_offsets
//                   (u32 each), inner_a_rows (u64 each), routing_proof
// The legacy layout ends right after bt (no tag byte); it is read, never
// written. The text form is the standard base64 of the binary form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumra_blake3/merkle_proof.hpp"
#include "platform/error.hpp"

namespace holvex::api::proof {
struct IncompleteBlockHeader;
struct PublicProofParams;
struct PrivateProofParams;
}  // namespace holvex::api::proof

namespace holvex::circuit::chip::blake3::program {
struct AuxiliaryMsgLocation;
}  // namespace holvex::circuit::chip::blake3::program

namespace holvex::ffi::plain_proof {

using lumra_blake3::merkle::MerkleProof;

// Merkle opening of some rows of one committed matrix (A, or B transposed).
struct MatrixMerkleProof {
    MerkleProof proof;
    // The opened matrix rows, in the prover's order (for B^T: columns of B).
    std::vector<std::size_t> row_indices;

    // The root stored in the Merkle proof.
    const std::array<std::uint8_t, 32>& root() const { return proof.root; }

    friend bool operator==(const MatrixMerkleProof&, const MatrixMerkleProof&) = default;
};

// The mixture-of-experts part of a plain proof.
struct MoEProofParams {
    std::size_t e = 0;           // number of experts
    std::size_t top_k = 0;       // experts per token
    std::uint16_t expert_idx = 0;  // the expert whose tile was mined
    // Running totals of the experts' token counts; the last is m * top_k.
    std::vector<std::uint32_t> routing_end_offsets;
    // Positions of the opened tokens inside the expert's routing entries.
    std::vector<std::size_t> inner_a_rows;
    // Opening of the flat routing array (u32 token indices, keyed tree).
    MerkleProof routing_proof;

    friend bool operator==(const MoEProofParams&, const MoEProofParams&) = default;
};

struct PlainProof {
    std::size_t m = 0;           // rows of A (tokens)
    std::size_t n = 0;           // columns of B (per expert for a MoE job)
    std::size_t k = 0;           // common dimension
    std::size_t noise_rank = 0;  // rank of the noise (the configuration's rank)
    MatrixMerkleProof a;
    MatrixMerkleProof bt;
    std::optional<MoEProofParams> moe;

    friend bool operator==(const PlainProof&, const PlainProof&) = default;

    // The lowest block certificate version that can certify this proof:
    // 2 with a MoE part, else 1.
    std::uint32_t min_cert_version() const { return moe ? 2 : 1; }

    // Binary form of the current layout; the size is computed first and the
    // output reserved once.
    std::vector<std::uint8_t> to_bytes() const;
    std::size_t byte_size() const;

    // The only reader of plain-proof bytes: the current layout, else the
    // legacy layout (the bytes plus one 0x00 tag). Fails with
    // "not a valid PlainProof (tried current and legacy V1 formats)", the
    // legacy attempt's error attached as its cause.
    static platform::Result<PlainProof> deserialize_compat(std::span<const std::uint8_t> bytes);

    // Base64 text of the binary form.
    std::string to_base64() const;
    // Decodes the text form. Errors: "Base64 decode failed: {}" with the
    // decoder's message, or "Deserialization failed: {}" with the outermost
    // message of deserialize_compat.
    static platform::Result<PlainProof> from_base64(std::string_view text);

    // Turns the proof into the statement and the private witness of the
    // prover and the plain verifier (plain_proof_parse.cpp), checking on the
    // way every width, leaf count, index range and expert bound it relies on,
    // and that the opened rows reproduce the Merkle roots. Never throws for
    // any proof value: every inconsistency is an error value.
    static platform::Result<std::pair<api::proof::PublicProofParams, api::proof::PrivateProofParams>> parse_proof(
        const PlainProof& proof, const api::proof::IncompleteBlockHeader& header, bool salted);

    // (A rows, B^T rows) as u32: "A row index exceeds u32", "B row index exceeds u32".
    platform::Result<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> moe_inner_indices() const;

    // The 64 bytes at each location's offset, from the Merkle proof that its
    // source names.
    platform::Result<std::vector<std::array<std::uint8_t, 64>>> extract_external_messages(
        std::span<const circuit::chip::blake3::program::AuxiliaryMsgLocation> locations) const;
};

// Block certificate versions, stored in one byte.
enum class CertificateVersion : std::uint8_t {
    ZkDense = 1,  // dense zero-knowledge proofs, proof version 1
    ZkMoe = 2,    // adds mixture-of-experts proofs, proof version 2
    ZkV3 = 3,     // proof version 2 circuits with salted noise seeds
};

// 1, 2, 3, else "unknown certificate version: {}".
platform::Result<CertificateVersion> certificate_version_try_from(std::uint32_t value);

// The version when it is known and at least the proof's minimum; else
// "unknown certificate version: {}" (checked first) or "proof requires
// certificate version >= {}, but the block requires version {} (MoE proofs
// are only valid at or after the V2 crossover)".
platform::Result<CertificateVersion> check_cert_version_eligible(std::uint32_t cert_version, const PlainProof& proof);

}  // namespace holvex::ffi::plain_proof
