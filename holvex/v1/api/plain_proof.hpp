// From a plain proof to a version-1 statement and the prover's private data.
//
// A plain proof comes from outside, so parse_plain_proof treats every field
// as hostile: the statement it derives is checked against the version-1 job
// rules (public_params_sanity_check) before its BLAKE3 program is compiled,
// and every byte offset and length computed from the proof's own 64-bit
// sizes is overflow-checked. Whatever a proof holds, the result is a value
// or an error, never an internal failure. The mixture-of-experts part of a
// plain proof is not read.
//
// Shared with the current version: the plain-proof record, list_to_pattern
// and extract_strips (holvex/ffi/plain_proof*.hpp).
#pragma once

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "holvex/ffi/plain_proof.hpp"
#include "holvex/v1/api/proof.hpp"
#include "platform/error.hpp"

namespace holvex::v1::api::plain_proof {

using holvex::ffi::plain_proof::PlainProof;

// A parsed plain proof: the statement (hash_jackpot is a placeholder of 32
// 0xFF bytes), its private data and the statement's compiled form.
struct ParsedPlainProof {
    proof::PublicProofParams statement;
    proof::PrivateProofParams private_params;
    proof_utils::CompiledPublicParams compiled;
};

// The statement and private data of a plain proof, checked against the
// committed roots. Errors in order: pattern parsing (A rows first), the
// statement's sanity check, an overflowing matrix size, strip and external
// message extraction, external chaining values ("Failed to compute CV"), the
// program's evaluation, "Hash A mismatch, job_key={}" then "Hash B mismatch,
// job_key={}" (inside "ensure_eq failed: {} || left = {}, right = {}").
platform::Result<std::pair<proof::PublicProofParams, proof::PrivateProofParams>> parse_plain_proof(
    const proof::IncompleteBlockHeader& header, const PlainProof& plain_proof);

// The same, keeping the compiled statement for the caller.
platform::Result<ParsedPlainProof> parse_plain_proof_compiled(const proof::IncompleteBlockHeader& header,
                                                              const PlainProof& plain_proof);

// The 64 bytes at every message location, from the A proof (matrix 0) or the
// B^T proof (matrix 1); "Not all required bytes covered by leaves" when a
// block is not opened.
platform::Result<std::vector<std::array<std::uint8_t, 64>>> extract_external_messages(
    std::span<const proof::AuxiliaryMsgLocation> locations, const PlainProof& plain_proof);

// The chaining value of every external location: the proof's sibling whose
// range equals the location, else computed from the opened chunks under
// `key` (warning "CV not in proof, computing recursively"; a failure is
// wrapped in "Failed to compute CV"). `a_len` and `bt_len` are the padded
// byte lengths of the two committed matrices.
platform::Result<std::vector<std::array<std::uint8_t, 32>>> compute_external_cvs(
    std::span<const proof::AuxiliaryCvLocation> locations, const PlainProof& plain_proof, std::uint64_t a_len,
    std::uint64_t bt_len, const proof::Bytes32& key);

}  // namespace holvex::v1::api::plain_proof
