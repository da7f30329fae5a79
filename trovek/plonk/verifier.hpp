// Native verification of PLONK proofs.
//
// In order: the public-input count; the proof's shape against the circuit
// data; the public-inputs hash; the transcript (get_challenges); for a
// compact proof the oracle-0 leaves of every query round, evaluated from the
// circuit's constants-and-sigmas polynomials; the vanishing polynomial at
// zeta against Z_H(zeta) times the recombined quotient chunks; the FRI
// opening proof (oracle 0 omitted for a compact proof, its values being
// computed here rather than opened).
//
// The proof may come from untrusted bytes: every count and index is checked
// against the circuit data before use and every failure is an error value.
// Runs on the calling thread (the polynomial evaluations use the pool).
#pragma once

#include <optional>
#include <span>

#include "platform/error.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/proof.hpp"

namespace trovek::plonk::verifier {

using field::GoldilocksField;
using field::PolynomialCoeffs;

// Without polynomials the proof must carry oracle 0 (openings and Merkle
// proofs), checked against the verifier data's cap. With them, oracle 0's
// openings and leaves are recomputed and its cap is never consulted.
template <config::PlonkConfig C>
[[nodiscard]] platform::Status verify_proof(
    proof::ProofWithPublicInputs<C> proof, const circuit_data::VerifierOnlyCircuitData<C>& verifier_only,
    const circuit_data::CommonCircuitData& common,
    std::optional<std::span<const PolynomialCoeffs<GoldilocksField>>> constants_sigmas_polys = std::nullopt);

}  // namespace trovek::plonk::verifier
