// Verification of zero-knowledge proofs of proof versions 2 and 3.
//
// prepare_verification rebuilds, from the public statement and the proof's
// header alone, everything the final proof's public inputs are checked
// against; verify_block then verifies the compact proof with the recursion
// circuits of the proof's stage parameters. verify_block runs while its
// caller holds the circuit cache's exclusive lock. Proofs and statements are
// untrusted: every failure they can cause is an error value.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "holvex/api/public_params.hpp"
#include "holvex/api/zk_proof.hpp"
#include "holvex/circuit/circuit_utils.hpp"
#include "holvex/circuit/lumra_circuit.hpp"
#include "platform/error.hpp"

namespace holvex::api::verify {

// Statement checks, the jackpot hash against the target (of the override
// when given, else of the header), the proof's stage parameters against the
// job, zeta strictly in the extension field; then the verifier's public
// values: job key, second seed, the three hashes (and the routing hash of a
// mixture-of-experts statement), the public-data commitment, zeta and the
// five preprocessed columns.
platform::Result<std::pair<circuit::lumra_circuit::LumraCircuitParams, circuit::lumra_circuit::LumraVerifierPIs>>
prepare_verification(const proof::PublicProofParams& params, const proof::ZKProof& zk,
                     std::optional<std::uint32_t> nbits_override);

// Nothing when the proof is valid for the statement; "Proof Invalid" when it
// decodes but does not verify; any earlier failure unchanged. Compiles the
// verifier side of both circuits into the cache when missing.
platform::Status verify_block(const proof::PublicProofParams& params, const proof::ZKProof& zk,
                              circuit::circuit_utils::CircuitCache& cache);

}  // namespace holvex::api::verify
