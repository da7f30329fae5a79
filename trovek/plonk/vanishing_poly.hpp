// The vanishing polynomial: every constraint of a circuit at one point,
// combined into one value per alpha challenge.
//
// Terms, concatenated in this order and each challenge-major: the z-one
// terms L_0(x) (Z_i(x) - 1); the partial-product terms (chunks of
// quotient_degree_factor routed wires, a_c prod(f) - a_(c+1) prod(g) with
// a_0 = Z(x), a_(m) = Z(g x)); the lookup terms (none without tables); the
// gate constraints, each gate filtered by its selector. The combination is
// sum_k t_k alpha^k, by Horner's rule from the last term.
//
//  - eval_vanishing_poly: one point of the extension (the verifier).
//  - eval_vanishing_poly_base_batch: a batch of base-field coset points (the
//    prover's quotient loop); each gate is evaluated once per batch.
//
// Both run on the calling thread and only read their inputs. Inputs of the
// wrong length are internal failures; the verifier checks the proof's shape
// before calling.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/field/zero_poly_coset.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/vars.hpp"

namespace trovek::plonk::vanishing_poly {

using field::GoldilocksField;
using field::QuadraticExtension;
using vars::EvaluationVars;
using vars::EvaluationVarsBaseBatch;

std::vector<QuadraticExtension> eval_vanishing_poly(
    const circuit_data::CommonCircuitData& common, QuadraticExtension x, const EvaluationVars& vars,
    std::span<const QuadraticExtension> local_zs, std::span<const QuadraticExtension> next_zs,
    std::span<const QuadraticExtension> local_lookup_zs, std::span<const QuadraticExtension> next_lookup_zs,
    std::span<const QuadraticExtension> partial_products, std::span<const QuadraticExtension> s_sigmas,
    std::span<const GoldilocksField> betas, std::span<const GoldilocksField> gammas,
    std::span<const GoldilocksField> alphas, std::span<const GoldilocksField> deltas);

// Per-point slices of a batch.
using PointSlices = std::vector<std::span<const GoldilocksField>>;

// One list of one value per alpha for every point of the batch. With
// lookups, lut_values[c] holds repetition c's table values at its delta.
std::vector<std::vector<GoldilocksField>> eval_vanishing_poly_base_batch(
    const circuit_data::CommonCircuitData& common, std::span<const std::size_t> indices,
    std::span<const GoldilocksField> xs, const EvaluationVarsBaseBatch& vars_batch, const PointSlices& local_zs_batch,
    const PointSlices& next_zs_batch, const PointSlices& local_lookup_zs_batch,
    const PointSlices& next_lookup_zs_batch, const PointSlices& partial_products_batch,
    const PointSlices& s_sigmas_batch, std::span<const GoldilocksField> betas, std::span<const GoldilocksField> gammas,
    std::span<const GoldilocksField> deltas, std::span<const GoldilocksField> alphas,
    const field::ZeroPolyOnCoset& z_h_on_coset, std::span<const std::vector<GoldilocksField>> lut_values = {});

// The gate-constraint terms of one extension point (accumulated over gates).
std::vector<QuadraticExtension> evaluate_gate_constraints(const circuit_data::CommonCircuitData& common,
                                                          const EvaluationVars& vars);

}  // namespace trovek::plonk::vanishing_poly
