// The verifier's replay of a PLONK proof's Fiat-Shamir transcript.
//
// Order: the FRI parameters; the circuit digest; the public-inputs hash;
// the wires cap; betas, gammas (num_challenges each); with lookups 2
// num_challenges more (deltas = betas ++ gammas ++ those); the Z and
// partial-products cap; alphas; the quotient cap; zeta (two challenges);
// every opened value, zeta batch then g zeta batch; then the FRI
// challenges. A compact proof's constants and sigma openings are
// recomputed from the circuit's polynomials right after zeta is drawn, so
// the transcript absorbs what the prover absorbed.
#pragma once

#include <optional>
#include <span>

#include "trovek/field/polynomial.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/proof.hpp"

namespace trovek::plonk::get_challenges {

using field::GoldilocksField;
using field::PolynomialCoeffs;

// When constants_sigmas_polys is given, the openings' constants and sigmas
// are replaced by the polynomials' values at zeta (fewer polynomials than
// num_constants + num_routed_wires is an internal failure).
template <config::PlonkConfig C>
proof::ProofChallenges get_challenges(const hash::hash_types::HashOut& public_inputs_hash,
                                      const proof::Proof<C>& proof_without_openings, proof::OpeningSet& openings,
                                      std::optional<std::span<const PolynomialCoeffs<GoldilocksField>>>
                                          constants_sigmas_polys,
                                      const typename C::Hasher::Hash& circuit_digest,
                                      const circuit_data::CommonCircuitData& common);

}  // namespace trovek::plonk::get_challenges
