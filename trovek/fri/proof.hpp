// The FRI opening proof records, the verifier's challenges, the
// proof-of-work rule, and the verifier-side transcript (fri_challenges).
//
// Shape of a proof for FriParams P and k oracles: one commit-phase cap per
// reduction step (2^cap_height digests each); num_query_rounds rounds, each
// with k initial (leaf, proof) pairs (proofs of lde_bits - cap_height
// siblings) and one step per reduction (2^a_i extension values and a proof
// of lde_bits - (a_0 + ... + a_i) - cap_height siblings); final_poly of
// P.final_poly_len() coefficients. The records are plain values; a proof
// read from bytes may have any shape and is checked by validate_shape.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/fri/config.hpp"
#include "trovek/hash/merkle_proofs.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/challenger.hpp"

namespace trovek::fri::proof {

using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::QuadraticExtension;
using hash::merkle_proofs::MerkleProof;
using hash::merkle_tree::MerkleCap;

template <class H>
struct FriInitialTreeProof {
    // One (leaf, proof) pair per oracle; the leaf is the whole committed row,
    // salt included.
    std::vector<std::pair<std::vector<GoldilocksField>, MerkleProof<H>>> evals_proofs;
    friend bool operator==(const FriInitialTreeProof&, const FriInitialTreeProof&) = default;
};

template <class H>
struct FriQueryStep {
    std::vector<QuadraticExtension> evals;  // 2^arity_bits values
    MerkleProof<H> merkle_proof;
    friend bool operator==(const FriQueryStep&, const FriQueryStep&) = default;
};

template <class H>
struct FriQueryRound {
    FriInitialTreeProof<H> initial_trees_proof;
    std::vector<FriQueryStep<H>> steps;
    friend bool operator==(const FriQueryRound&, const FriQueryRound&) = default;
};

template <class H>
struct FriProof {
    std::vector<MerkleCap<H>> commit_phase_merkle_caps;
    std::vector<FriQueryRound<H>> query_round_proofs;
    PolynomialCoeffs<QuadraticExtension> final_poly;
    GoldilocksField pow_witness;
    friend bool operator==(const FriProof&, const FriProof&) = default;
};

struct FriChallenges {
    QuadraticExtension fri_alpha;
    std::vector<QuadraticExtension> fri_betas;  // one per commit-phase cap
    GoldilocksField fri_pow_response;
    std::vector<std::uint64_t> fri_query_indices;  // one per query round, below 2^lde_bits
    friend bool operator==(const FriChallenges&, const FriChallenges&) = default;
};

// Proof-of-work rule: the response's canonical value needs at least
// proof_of_work_bits leading zeros (64 - bit length of p is 0 for this
// field, so nothing is added); zero counts 64.
inline std::uint32_t min_leading_zeros(std::uint32_t proof_of_work_bits) { return proof_of_work_bits; }
inline bool pow_response_ok(GoldilocksField response, std::uint32_t proof_of_work_bits) {
    return static_cast<std::uint32_t>(std::countl_zero(response.canonical())) >= min_leading_zeros(proof_of_work_bits);
}

// The transcript steps after the final polynomial that prover and verifier
// share: the zero padding of missing reduction steps and of the final
// polynomial.
template <class H>
void observe_step_padding(iop::challenger::Challenger<H>& challenger, std::size_t cap_height, std::size_t real_steps,
                          std::optional<std::size_t> padded_num_reduction_steps) {
    if (!padded_num_reduction_steps || *padded_num_reduction_steps <= real_steps) return;
    for (std::size_t s = real_steps; s < *padded_num_reduction_steps; ++s) {
        // An all-zero cap: four elements per digest in both configurations.
        for (std::size_t i = 0; i < 4 * (std::size_t{1} << cap_height); ++i) {
            challenger.observe_element(GoldilocksField::zero());
        }
        (void)challenger.get_extension_challenge();
    }
}

template <class H>
void observe_final_poly(iop::challenger::Challenger<H>& challenger,
                        const PolynomialCoeffs<QuadraticExtension>& final_poly,
                        std::optional<std::size_t> padded_final_poly_len) {
    challenger.observe_extension_elements(final_poly.coeffs);
    if (padded_final_poly_len && *padded_final_poly_len > final_poly.len()) {
        for (std::size_t i = final_poly.len(); i < *padded_final_poly_len; ++i) {
            challenger.observe_extension_element(QuadraticExtension::zero());
        }
    }
}

// The verifier's replay of the FRI transcript (the challenger already holds
// everything up to and including the claimed opening values): alpha; per
// cap, the cap then beta; the step padding; final_poly and its padding;
// pow_witness, then the response; num_query_rounds indices, each
// canonical(c) mod 2^(degree_bits + rate_bits).
template <class H>
FriChallenges fri_challenges(iop::challenger::Challenger<H>& challenger,
                             const std::vector<MerkleCap<H>>& commit_phase_merkle_caps,
                             const PolynomialCoeffs<QuadraticExtension>& final_poly, GoldilocksField pow_witness,
                             std::size_t degree_bits, const FriConfig& config,
                             std::optional<std::size_t> padded_final_poly_len = std::nullopt,
                             std::optional<std::size_t> padded_num_reduction_steps = std::nullopt) {
    FriChallenges c;
    c.fri_alpha = challenger.get_extension_challenge();
    for (const auto& cap : commit_phase_merkle_caps) {
        challenger.observe_cap(cap);
        c.fri_betas.push_back(challenger.get_extension_challenge());
    }
    observe_step_padding(challenger, config.cap_height, commit_phase_merkle_caps.size(), padded_num_reduction_steps);
    observe_final_poly(challenger, final_poly, padded_final_poly_len);
    challenger.observe_element(pow_witness);
    c.fri_pow_response = challenger.get_challenge();
    // lde_bits up to 63 keeps the modulus exact; larger values only arise
    // from nonsensical parameters and then take every index whole.
    const std::size_t lde_bits = degree_bits + config.rate_bits;
    const std::uint64_t mask = lde_bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lde_bits) - 1;
    c.fri_query_indices.reserve(config.num_query_rounds);
    for (std::uint64_t i = 0; i < config.num_query_rounds; ++i) {
        c.fri_query_indices.push_back(challenger.get_challenge().canonical() & mask);
    }
    return c;
}

}  // namespace trovek::fri::proof
