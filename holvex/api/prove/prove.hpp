// Zero-knowledge proving of proof versions 2 and 3: a plain proof becomes the
// pair (public data, proof data) of a ZKProof. Version 3 differs only in its
// salted commitment seeds, selected by `salted`.
//
// Every function that takes a CircuitCache runs while its caller holds the
// cache's exclusive lock; none of them locks anything itself. Failures that
// the caller's or a peer's input can cause are error values; a thrown
// platform::Panic means a broken internal invariant.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/private_params.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/zk_proof.hpp"
#include "holvex/circuit/circuit_utils.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "platform/error.hpp"

namespace holvex::api::prove {

using circuit::circuit_utils::CircuitCache;

struct ProofData {
    std::vector<std::uint8_t> public_data;  // PublicProofParams wire form, with the trace's jackpot hash
    std::vector<std::uint8_t> proof_data;   // ZKProof::to_bytes
};

// Parses the plain proof against the header, checks the statement (and, with
// check_private, the witness against the statement's commitments), then
// proves it with prove_block.
platform::Result<ProofData> zk_prove_plain_proof(const proof::IncompleteBlockHeader& header,
                                                 const ffi::plain_proof::PlainProof& plain, CircuitCache& cache,
                                                 bool check_private, bool salted);

// Proves a statement with its witness. The statement's jackpot hash is
// replaced by the one the trace computes; a hash that misses the target or
// the rank-penalised target fails with the verifier's message before any
// circuit is built or proved. Both recursion circuits for the job's default
// parameters are compiled into the cache when missing.
platform::Result<proof::ZKProof> prove_block(proof::PublicProofParams& params, proof::PrivateProofParams priv,
                                             CircuitCache& cache);

// The dummy statement and zero witness of a warm-up for `config`, checked as
// a statement (the configuration rules, the verifier circuits' limits) so
// that no configuration can reach an internal failure later. Needs no cache.
platform::Result<std::pair<proof::PublicProofParams, proof::PrivateProofParams>> warmup_statement(
    const proof::MiningConfiguration& config);

// Proves the warm-up statement of warmup_statement and discards the proof:
// afterwards the cache holds both circuits of the configuration's shape,
// their witness schedules recorded.
platform::Status prove_warmup_statement(proof::PublicProofParams params, proof::PrivateProofParams priv,
                                        CircuitCache& cache);

// warmup_statement followed by prove_warmup_statement.
platform::Status warmup_prove(const proof::MiningConfiguration& config, CircuitCache& cache);

}  // namespace holvex::api::prove
