// The quotient polynomials t_i = V_i / Z_H, one per challenge, in
// coefficient form (2^(degree_bits + q) coefficients, q = ceil(log2
// quotient_degree_factor)).
//
// Evaluates the vanishing polynomial at every point of the coset
// COSET_SHIFT * <w>, |<w>| = 2^(degree_bits + q), by reading every
// 2^(rate_bits - q)-th row of the commitments' low-degree extensions (no
// extension of its own); the value at g x is the row 2^q points further on,
// wrapping around. Batches of 256 points run on the pool; then each
// challenge's values are interpolated on the coset.
#pragma once

#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/plonk/circuit_data.hpp"

namespace trovek::plonk::quotient {

using field::GoldilocksField;
using field::PolynomialCoeffs;

inline constexpr std::size_t BATCH_SIZE = 256;

template <config::PlonkConfig C>
std::vector<PolynomialCoeffs<GoldilocksField>> compute_quotient_polys(
    const circuit_data::CommonCircuitData& common, const circuit_data::ProverOnlyCircuitData<C>& prover,
    const hash::hash_types::HashOut& public_inputs_hash, const fri::oracle::PolynomialBatch<C>& wires_commitment,
    const fri::oracle::PolynomialBatch<C>& zs_partial_products_commitment, std::span<const GoldilocksField> betas,
    std::span<const GoldilocksField> gammas, std::span<const GoldilocksField> deltas,
    std::span<const GoldilocksField> alphas);

}  // namespace trovek::plonk::quotient
