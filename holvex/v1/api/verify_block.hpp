// Version-1 zero-knowledge verification: a ZKProof against the statement of
// its public data and a block header.
//
// prepare_verification takes no cache and does every check that the public
// data and the proof's header allow (statement rules, difficulty, recursion
// parameters, zeta), so a caller can run it before taking the cache lock;
// verify_prepared then needs the lock. verify_block is the two in a row.
// Hostile bytes give error values, never a stop.
#pragma once

#include <cstdint>
#include <utility>

#include "holvex/v1/api/proof.hpp"
#include "holvex/v1/circuit/circuit_utils.hpp"
#include "holvex/v1/circuit/lumra_circuit.hpp"
#include "platform/error.hpp"

namespace holvex::v1::api::verify {

using circuit::circuit_utils::CircuitCache;
using circuit::lumra_circuit::LumraCircuitParams;
using circuit::lumra_circuit::LumraVerifierPIs;

// In order: the statement rules, the jackpot hash against the target of
// `nbits` (use_override) or of the header's nbits, the degree-bit rule with
// the proof's stage numbers and LumraCircuitParams::sanity_check, zeta
// ("IoError"; "zeta must lie strictly in the extension field (b component is
// zero)"), the commitment and the preprocessed columns.
platform::Result<std::pair<LumraCircuitParams, LumraVerifierPIs>> prepare_verification(
    const proof::PublicProofParams& statement, const proof::ZKProof& proof, bool use_override, std::uint32_t nbits);

// Under the cache lock: the verifier circuits for the parameters, then the
// proof; a proof that decodes but does not verify is "Proof Invalid".
platform::Status verify_prepared(const LumraCircuitParams& params, LumraVerifierPIs inputs, const proof::ZKProof& proof,
                                 CircuitCache& cache);

// prepare_verification with the header's nbits, then verify_prepared.
platform::Status verify_block(const proof::PublicProofParams& statement, const proof::ZKProof& proof,
                              CircuitCache& cache);

}  // namespace holvex::v1::api::verify
