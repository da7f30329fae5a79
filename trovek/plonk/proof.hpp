// PLONK proof records: the opening set (claimed values at zeta and g zeta),
// the proof (three caps, openings, FRI proof), the proof with its public
// inputs, its compact twin and the transcript's challenges.
//
// The opening set's field order differs from the order in which its lists
// are written and turned into FRI batches: the lookup lists come before the
// partial products in the bytes, after the quotient values in the zeta
// batch, and random_polys (the zero-knowledge masking polynomial R at zeta)
// is always last. to_fri_openings fixes the batch order that the FRI
// instance of CommonCircuitData uses.
//
// Plain values, no interior state.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/config.hpp"

namespace trovek::plonk::proof {

using circuit_data::CommonCircuitData;
using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::QuadraticExtension;
using hash::merkle_tree::MerkleCap;

struct OpeningSet {
    std::vector<QuadraticExtension> constants;
    std::vector<QuadraticExtension> plonk_sigmas;
    std::vector<QuadraticExtension> wires;
    std::vector<QuadraticExtension> plonk_zs;
    std::vector<QuadraticExtension> plonk_zs_next;
    std::vector<QuadraticExtension> partial_products;
    std::vector<QuadraticExtension> quotient_polys;
    std::vector<QuadraticExtension> lookup_zs;
    std::vector<QuadraticExtension> lookup_zs_next;
    std::vector<QuadraticExtension> random_polys;

    // The openings of the four committed batches at zeta and g zeta.
    template <config::PlonkConfig C>
    static OpeningSet new_(QuadraticExtension zeta, QuadraticExtension g,
                           const fri::oracle::PolynomialBatch<C>& constants_sigmas,
                           const fri::oracle::PolynomialBatch<C>& wires,
                           const fri::oracle::PolynomialBatch<C>& zs_partial_products,
                           const fri::oracle::PolynomialBatch<C>& quotient, const CommonCircuitData& common);

    // Batch at zeta: constants, sigmas, wires, zs, partial products,
    // quotient, [lookup zs], [R]; batch at g zeta: zs next, [lookup zs next].
    fri::structure::FriOpenings to_fri_openings() const;

    // Every list has the length the circuit data gives it.
    bool has_shape_of(const CommonCircuitData& common) const;

    friend bool operator==(const OpeningSet&, const OpeningSet&) = default;
};

template <config::PlonkConfig C>
struct Proof {
    using H = typename C::Hasher;
    MerkleCap<H> wires_cap;
    MerkleCap<H> zs_partial_products_cap;
    MerkleCap<H> quotient_polys_cap;
    OpeningSet openings;
    fri::proof::FriProof<H> opening_proof;
    friend bool operator==(const Proof&, const Proof&) = default;
};

template <config::PlonkConfig C>
struct ProofWithPublicInputs {
    Proof<C> proof;
    std::vector<GoldilocksField> public_inputs;
    friend bool operator==(const ProofWithPublicInputs&, const ProofWithPublicInputs&) = default;
};

struct ProofChallenges {
    std::vector<GoldilocksField> plonk_betas;
    std::vector<GoldilocksField> plonk_gammas;
    std::vector<GoldilocksField> plonk_alphas;
    std::vector<GoldilocksField> plonk_deltas;
    QuadraticExtension plonk_zeta;
    fri::proof::FriChallenges fri_challenges;
    friend bool operator==(const ProofChallenges&, const ProofChallenges&) = default;
};

// A proof that carries nothing of oracle 0 (constants and sigmas): the
// verifier recomputes those values from the circuit's polynomials. Written
// and read as the compact bytes; verified by plonk::verifier.
struct CompactProofWithPublicInputs {
    using C = config::Blake3GoldilocksConfig;
    Proof<C> proof;
    std::vector<GoldilocksField> public_inputs;

    // The proof bytes without oracle 0.
    std::vector<std::uint8_t> to_proof_bytes() const;
    // Reads the compact bytes with the circuit's shape; short or trailing
    // bytes and non-canonical field elements are "IoError".
    static platform::Result<CompactProofWithPublicInputs> from_bytes(std::span<const std::uint8_t> bytes,
                                                                     std::vector<GoldilocksField> public_inputs,
                                                                     const CommonCircuitData& common);

    // Replaces the constants and sigma openings by the polynomials' values
    // at zeta (constants first, then the routed sigmas). Fewer polynomials
    // than num_constants + num_routed_wires is an internal failure.
    static void fill_constants_sigmas_openings(OpeningSet& openings, QuadraticExtension zeta,
                                               std::span<const PolynomialCoeffs<GoldilocksField>> polys,
                                               const CommonCircuitData& common);

    // Native verification (plonk::verifier::verify_compact).
    platform::Status verify(const circuit_data::VerifierOnlyCircuitData<C>& verifier_only,
                            const CommonCircuitData& common,
                            std::span<const PolynomialCoeffs<GoldilocksField>> constants_sigmas_polys) &&;
};

// The zero-knowledge quotient chunk degree n - L, L = 4 (final_poly_len +
// num_query_rounds sum(2^a - 1)) + 4; the internal failure "assertion
// failed: chunk_deg > 0" when not positive.
std::size_t zk_chunk_degree(const CommonCircuitData& common);

// A base-field polynomial evaluated at an extension point.
QuadraticExtension eval_base_poly_at(const PolynomialCoeffs<GoldilocksField>& p, QuadraticExtension x);

}  // namespace trovek::plonk::proof
