// Version-1 zero-knowledge proving: a plain proof (or a statement with its
// private data) to a version-1 ZKProof, and the warm-up that builds the
// prover circuits of a configuration ahead of its first real proof.
//
// Proving is split in two so that nothing a caller or a peer supplies can
// stop the process while the cache lock is held: the prepare_* functions
// take no cache and do every check (parsing, the statement rules, the
// recursion parameters with the verifier's limits), and prove_job then works
// only on a job that passed them. A job the verifier would refuse (too many
// rows, degree bits above what the verifier circuits support) is refused
// here with the verifier's message before any proving work. The one-call
// entry functions are the two steps in a row.
//
// Every failure is an error value; the cache is only touched by prove_job,
// under the caller's exclusive hold.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "holvex/v1/api/plain_proof.hpp"
#include "holvex/v1/api/proof.hpp"
#include "holvex/v1/circuit/circuit_utils.hpp"
#include "holvex/v1/circuit/lumra_circuit_params.hpp"
#include "platform/error.hpp"

namespace holvex::v1::api::prove {

using circuit::circuit_utils::CircuitCache;
using circuit::lumra_circuit::LumraCircuitParams;
using PublicData = std::array<std::uint8_t, proof::PublicProofParams::SERIALIZED_SIZE>;

// A statement checked and compiled for proving, with the prover's recursion
// parameters.
struct ProofJob {
    proof::PublicProofParams statement;
    proof::PrivateProofParams private_params;
    proof_utils::CompiledStatement compiled;
    LumraCircuitParams params;
};

// The statement rules (public_params_sanity_check), the compilation, the
// degree-bit rule and LumraCircuitParams::sanity_check; the first error.
platform::Result<ProofJob> prepare_job(proof::PublicProofParams statement, proof::PrivateProofParams private_params);

// parse_plain_proof, then (check_private) sanity_check_private_params, then
// prepare_job.
platform::Result<ProofJob> prepare_plain_proof(const proof::IncompleteBlockHeader& header,
                                               const plain_proof::PlainProof& plain_proof, bool check_private);

// The warm-up's dummy job for a configuration: zero strips, hashes 0x01..,
// 0x02.., 0x03.. (A and B replaced by the program's outputs), a header of
// version 0, zero hashes, timestamp 0 and nbits 0x207FFFFF, m and n one past
// the largest pattern indices, tile at 0, 0.
platform::Result<ProofJob> prepare_warmup(const proof::MiningConfiguration& config);

// Under the cache lock: the STARK of the job, its trace (the statement's
// hash_jackpot becomes the trace's), the circuits for its parameters, the
// public-data commitment and the recursive proof. The job is used up (its
// private data and compiled statement are moved out); only its statement
// is meant to be read afterwards.
platform::Result<proof::ZKProof> prove_job(ProofJob& job, CircuitCache& cache);

// The statement's hash_jackpot is rewritten with the trace's.
platform::Result<proof::ZKProof> prove_block(proof::PublicProofParams& statement, proof::PrivateProofParams private_params,
                                             CircuitCache& cache);

// (proof_data, the 164 public-data bytes carrying the trace's jackpot hash).
platform::Result<std::pair<std::vector<std::uint8_t>, PublicData>> zk_prove_plain_proof(
    const proof::IncompleteBlockHeader& header, const plain_proof::PlainProof& plain_proof, CircuitCache& cache,
    bool check_private);

// Proves the dummy job of the configuration and discards the proof: the
// cache then holds the prover circuits of its degree and stage numbers.
platform::Status warmup_prove(const proof::MiningConfiguration& config, CircuitCache& cache);

}  // namespace holvex::v1::api::prove
