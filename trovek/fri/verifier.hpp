// Native verification of a FRI opening proof (batched low-degree test).
//
// Check order: proof shape (validate_shape), proof of work, number of query
// rounds; then per round the initial Merkle openings, the combined value at
// the query point, every folding step (the opened coset must contain the
// running value, the next value is the coset's interpolant at beta, the
// coset is opened against the step's cap) and last the final polynomial at
// the folded point. The first failure is returned with its message.
//
// Hiding: the last value of batch 0 is the masking polynomial R. It is kept
// out of batch 0's reduction and its raw leaf value is added after one
// further alpha shift, undivided, exactly as the prover combined it.
//
// The proof, the claimed values and the challenges may come from untrusted
// bytes: every length and index is checked before use and every
// inconsistency is an error value (never a failure of the call).
//
// Runs on the calling thread; nothing persists between calls.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/fri/config.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/merkle_tree.hpp"

namespace trovek::fri::verifier {

using field::GoldilocksField;
using field::QuadraticExtension;

// One alpha-reduced claimed value per opening batch (R left out of a hiding
// batch 0), computed once per proof.
struct PrecomputedReducedOpenings {
    std::vector<QuadraticExtension> reduced_openings_at_point;

    // An empty hiding batch 0 or a batch/instance count mismatch is an error.
    static platform::Result<PrecomputedReducedOpenings> from_os_and_alpha(const structure::FriOpenings& openings,
                                                                          const structure::FriInstanceInfo& instance,
                                                                          QuadraticExtension alpha, bool hiding);
};

// The value at x of the batched quotient polynomial, from one round's
// initial leaves (salt ignored). Errors: a polynomial index beyond its
// unsalted leaf, an oracle index beyond the leaves, x equal to an opening
// point.
template <class H>
[[nodiscard]] platform::Result<QuadraticExtension> fri_combine_initial(const structure::FriInstanceInfo& instance,
                                                                       const proof::FriInitialTreeProof<H>& proof,
                                                                       QuadraticExtension alpha, GoldilocksField x,
                                                                       const PrecomputedReducedOpenings& precomputed,
                                                                       const FriParams& params);

// The next folded value: the interpolant of the 2^arity_bits opened values on
// the coset of x (x at position `within` of the coset in bit-reversed order)
// evaluated at beta. arity_bits above 32 is an error; fewer evaluations than
// 2^arity_bits is an error.
[[nodiscard]] platform::Result<QuadraticExtension> compute_evaluation(GoldilocksField x, std::size_t within,
                                                                      std::size_t arity_bits,
                                                                      std::span<const QuadraticExtension> evals,
                                                                      QuadraticExtension beta);

// Success, or the error of the first failed check. Leaves of omitted oracles
// are not checked against a cap: the caller has filled them from polynomials
// it holds.
template <class H>
[[nodiscard]] platform::Status verify_fri_proof(const structure::FriInstanceInfo& instance,
                                                const structure::FriOpenings& openings,
                                                const proof::FriChallenges& challenges,
                                                std::span<const hash::merkle_tree::MerkleCap<H>> initial_merkle_caps,
                                                const proof::FriProof<H>& proof, const FriParams& params,
                                                std::span<const std::size_t> omitted_oracles = {});

}  // namespace trovek::fri::verifier
