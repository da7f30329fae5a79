// The prover's side of the permutation argument: per challenge (beta,
// gamma), the partial products P_0 .. P_(m-2) and the grand product Z over
// the subgroup, m = ceil(num_routed_wires / quotient_degree_factor).
//
// Row i's factors N_j / D_j (N_j = w_j + beta k_j x_i + gamma, D_j = w_j +
// beta sigma_j(x_i) + gamma) are multiplied in chunks of
// quotient_degree_factor; P_t(x_i) = Z(x_i) c_0 .. c_t and Z(x_(i+1)) is
// the product over all chunks, so every check of the vanishing polynomial
// has degree quotient_degree_factor + 1. Z(x_0) = 1.
//
// Rows run on the pool (one batch inversion per row), the running product
// on the caller's thread, the transpose on the pool.
#pragma once

#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_data.hpp"

namespace trovek::plonk::prover {

using field::GoldilocksField;
using field::PolynomialValues;

// P_0, ..., P_(num_partial_products - 1), Z for one challenge.
std::vector<PolynomialValues<GoldilocksField>> wires_permutation_partial_products_and_zs(
    const iop::witness::WitnessMatrix& witness, GoldilocksField beta, GoldilocksField gamma,
    std::span<const std::vector<GoldilocksField>> sigma_rows, std::span<const GoldilocksField> subgroup,
    const circuit_data::CommonCircuitData& common);

// One list per challenge, in challenge order.
template <config::PlonkConfig C>
std::vector<std::vector<PolynomialValues<GoldilocksField>>> all_wires_permutation_partial_products(
    const iop::witness::WitnessMatrix& witness, std::span<const GoldilocksField> betas,
    std::span<const GoldilocksField> gammas, const circuit_data::ProverOnlyCircuitData<C>& prover,
    const circuit_data::CommonCircuitData& common) {
    std::vector<std::vector<PolynomialValues<GoldilocksField>>> out;
    for (std::size_t i = 0; i < common.config.num_challenges; ++i) {
        out.push_back(wires_permutation_partial_products_and_zs(witness, betas[i], gammas[i], prover.sigma_rows,
                                                                prover.subgroup_points, common));
    }
    return out;
}

}  // namespace trovek::plonk::prover
