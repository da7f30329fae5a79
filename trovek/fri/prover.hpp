// The FRI prover after the batch combination: final FFT, commit phase
// (fold, commit, beta), final polynomial, proof-of-work grinding and the
// query rounds.
//
// Transcript, in order: per reduction step the layer's cap, then beta (two
// challenges); the zero padding of missing steps; the final polynomial and
// its zero padding; pow_witness; one challenge (the response);
// num_query_rounds challenges (the query indices).
//
// Layer leaves: the layer's values in bit-reversed order, cut into runs of
// 2^a, each run flattened to (c0, c1) pairs: leaf j holds the evaluations on
// the coset x_j <2^a-th roots of unity> in bit-reversed root order.
//
// Proof of work: from the challenger's state with its pending inputs written
// into elements 0..pos-1, a candidate c is written at pos, the state is
// permuted and element 7 must have at least proof_of_work_bits leading zeros
// (canonical). Work items of 2^max(bits - 16, 0) consecutive candidates run
// on the pool, each in ascending order; the first hit reported by any worker
// wins, so nonces (and hence query indices) differ between runs. The
// deterministic option scans 0, 1, 2, ... on the calling thread instead and
// returns the smallest valid nonce, which is just as valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "trovek/field/polynomial.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/fri/config.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/challenger.hpp"
#include "trovek/util/timing.hpp"

namespace trovek::fri::prover {

using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::PolynomialValues;
using field::QuadraticExtension;

struct FriProverOptions {
    // Grind on the calling thread in ascending nonce order (reproducible
    // proofs for tests).
    bool deterministic_pow = false;
};

// The proof from the combined polynomial F (coefficients padded to
// 2^lde_bits) and its values on the LDE coset (natural order). The initial
// trees supply the initial openings of every query round, in oracle order.
template <class H>
proof::FriProof<H> fri_proof(std::span<const hash::merkle_tree::MerkleTree<H>* const> initial_merkle_trees,
                             PolynomialCoeffs<QuadraticExtension> lde_polynomial_coeffs,
                             PolynomialValues<QuadraticExtension> lde_polynomial_values,
                             iop::challenger::Challenger<H>& challenger, const FriParams& params,
                             std::optional<std::size_t> padded_final_poly_len,
                             std::optional<std::size_t> padded_num_reduction_steps, util::timing::TimingTree& timing,
                             const FriProverOptions& options = {});

// A valid proof-of-work nonce for the challenger's current transcript (the
// challenger is not changed). No hit at all is the internal failure "Proof
// of work failed. This is highly unlikely!".
template <class H>
GoldilocksField fri_proof_of_work(const iop::challenger::Challenger<H>& challenger, const FriConfig& config,
                                  bool deterministic = false);

namespace detail {
// Values of an extension polynomial on shift * <w_len> (natural order) as
// two base-field transforms (the roots lie in the base field), with the
// optional zero-factor hint of the base transform.
PolynomialValues<QuadraticExtension> coset_fft_ext(const PolynomialCoeffs<QuadraticExtension>& coeffs,
                                                   GoldilocksField shift,
                                                   std::optional<std::size_t> zero_factor = std::nullopt);

// The intermediate state of the search, prepared once.
template <class H>
struct PowState {
    typename H::Permutation state;
    std::size_t pos = 0;

    explicit PowState(const iop::challenger::Challenger<H>& challenger);

    // The first candidate of [first, first + count) whose response has at
    // least min_zeros leading zeros, in ascending order.
    std::optional<std::uint64_t> scan(std::uint64_t first, std::uint64_t count, std::uint32_t min_zeros) const;
};
}  // namespace detail

}  // namespace trovek::fri::prover
