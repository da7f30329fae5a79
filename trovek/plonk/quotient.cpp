/*
 * Computes each challenge's quotient polynomial by evaluating the combined vanishing polynomial
 * over a coset, dividing by Z_H there and interpolating back to coefficients. Rows are read by
 * striding through the existing constants-sigmas, wires and Z/partial-product LDEs. Batches of
 * points run in parallel, each with its own scratch buffers. A transpose then turns the per-point
 * vectors into one evaluation list per challenge before the coset IFFT.
 */
#include "trovek/plonk/quotient.hpp"

#include <bit>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/field/zero_poly_coset.hpp"
#include "trovek/plonk/lookup.hpp"
#include "trovek/plonk/vanishing_poly.hpp"
#include "trovek/plonk/vars.hpp"

namespace trovek::plonk::quotient {

namespace {
// Returns the smallest q with 2^q >= x: 1 gives 0, 8 gives 3 and 9 gives 4.
std::size_t ceil_log2(std::size_t x) { return x <= 1 ? 0 : static_cast<std::size_t>(std::bit_width(x - 1)); }
}  // namespace

template <config::PlonkConfig C>
std::vector<PolynomialCoeffs<GoldilocksField>> compute_quotient_polys(
    const circuit_data::CommonCircuitData& common, const circuit_data::ProverOnlyCircuitData<C>& prover,
    const hash::hash_types::HashOut& public_inputs_hash, const fri::oracle::PolynomialBatch<C>& wires_commitment,
    const fri::oracle::PolynomialBatch<C>& zs_partial_products_commitment, std::span<const GoldilocksField> betas,
    std::span<const GoldilocksField> gammas, std::span<const GoldilocksField> deltas,
    std::span<const GoldilocksField> alphas) {
    const std::size_t nc = common.config.num_challenges;
    const std::size_t npp = common.num_partial_products;
    const std::size_t num_constants = common.num_constants;
    const std::size_t nr = common.config.num_routed_wires;
    const std::size_t degree_bits = common.degree_bits();
    const std::size_t rate_bits = common.config.fri_config.rate_bits;
    // q is chosen so the coset has at least quotient_degree_factor * n points. The commitments'
    // LDE has 2^rate_bits * n rows, so q may not exceed rate_bits.
    const std::size_t q = ceil_log2(common.quotient_degree_factor);
    if (rate_bits < q) {
        platform::panic(
            "Having constraints of degree higher than the rate is not supported yet. If we need this in the future, "
            "we can precompute the larger LDE before computing the `PolynomialBatch`s.");
    }
    if (alphas.size() < nc) platform::panic("index out of bounds: fewer alphas than num_challenges");
    // Example: with degree_bits = 4, rate_bits = 3 and factor 8, q = 3, step = 1 and lde_size =
    // 128. Every LDE row is used, and the row for g x is i + 8 (mod 128). With rate_bits = 4, step
    // = 2, so every second row is read.
    const std::size_t step = std::size_t{1} << (rate_bits - q);
    const std::size_t next_step = std::size_t{1} << q;
    if (degree_bits + q > GoldilocksField::TWO_ADICITY) {
        platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    }
    const std::size_t lde_size = std::size_t{1} << (degree_bits + q);
    const auto points = GoldilocksField::power_of_two_subgroup(degree_bits + q);
    const field::ZeroPolyOnCoset z_h(degree_bits, q);
    const GoldilocksField shift = GoldilocksField::coset_shift();
    const auto& constants_sigmas = prover.constants_sigmas_batch;
    const std::size_t nlp = common.num_lookup_polys;
    // With lookups, challenge c gets its table values from deltas[4c .. 4c + 4).
    std::vector<std::vector<GoldilocksField>> lut_values;
    if (nlp != 0) {
        if (deltas.size() < 4 * nc) platform::panic("index out of bounds: fewer lookup deltas than repetitions need");
        for (std::size_t c = 0; c < nc; ++c) lut_values.push_back(lookup::lut_values_at_delta(common, deltas.subspan(4 * c, 4)));
    }

    // Ceiling division; since lde_size is a power of two, only an lde_size below 256 gives a
    // single short batch.
    const std::size_t num_batches = (lde_size + BATCH_SIZE - 1) / BATCH_SIZE;
    std::vector<std::vector<std::vector<GoldilocksField>>> batch_results(num_batches);
    platform::pool::for_each_index(num_batches, [&](std::size_t b) {
        const std::size_t start = b * BATCH_SIZE;
        const std::size_t len = std::min(BATCH_SIZE, lde_size - start);
        std::vector<std::size_t> indices(len);
        std::vector<GoldilocksField> xs(len);
        // Per-batch buffers with one entry per point, so batches share only read-only data and
        // write only their own result slot.
        vanishing_poly::PointSlices local_zs(len), next_zs(len), pps(len), sigmas(len);
        vanishing_poly::PointSlices local_lookups(nlp != 0 ? len : 0), next_lookups(nlp != 0 ? len : 0);
        const std::size_t num_wires = common.config.num_wires;
        std::vector<GoldilocksField> constants_flat(num_constants * len), wires_flat(num_wires * len);
        for (std::size_t k = 0; k < len; ++k) {
            const std::size_t i = start + k;
            indices[k] = i;
            // x is the point on the shifted coset; Z_H is evaluated on the same coset by index.
            xs[k] = shift * points[i];
            // Adding 2^q to the index multiplies the point by the n-th root of unity g, which
            // gives the row of g x.
            const std::size_t i_next = (i + next_step) % lde_size;
            const auto cs_row = constants_sigmas.get_lde_values(i, step);
            const auto w_row = wires_commitment.get_lde_values(i, step);
            const auto z_row = zs_partial_products_commitment.get_lde_values(i, step);
            const auto z_next_row = zs_partial_products_commitment.get_lde_values(i_next, step);
            // The width checks guard the subspans below. Each row must hold the constants plus
            // sigmas, every wire, and nc * (1 + npp + nlp) Z-oracle values.
            if (cs_row.size() < num_constants + nr || w_row.size() < num_wires ||
                z_row.size() < nc * (1 + npp + nlp) || z_next_row.size() < nc * (1 + npp + nlp)) {
                platform::panic("index out of bounds: a committed row is shorter than the circuit's ranges");
            }
            // Constants and wires are stored column by column within the batch, at c * len + k,
            // and handed in that layout to EvaluationVarsBaseBatch.
            for (std::size_t c = 0; c < num_constants; ++c) constants_flat[c * len + k] = cs_row[c];
            for (std::size_t c = 0; c < num_wires; ++c) wires_flat[c * len + k] = w_row[c];
            // Sigmas follow the constants in each constants-sigmas row. The Z row holds nc Z's,
            // then nc * npp partial products, then nc * nlp lookup values.
            sigmas[k] = cs_row.subspan(num_constants, nr);
            local_zs[k] = z_row.subspan(0, nc);
            next_zs[k] = z_next_row.subspan(0, nc);
            pps[k] = z_row.subspan(nc, nc * npp);
            if (nlp != 0) {
                local_lookups[k] = z_row.subspan(nc * (1 + npp), nc * nlp);
                next_lookups[k] = z_next_row.subspan(nc * (1 + npp), nc * nlp);
            }
        }
        const vars::EvaluationVarsBaseBatch batch{len, constants_flat, wires_flat, &public_inputs_hash};
        auto values = vanishing_poly::eval_vanishing_poly_base_batch(common, indices, xs, batch, local_zs, next_zs,
                                                                     local_lookups, next_lookups, pps, sigmas, betas,
                                                                     gammas, deltas, alphas.first(nc), z_h, lut_values);
        for (std::size_t k = 0; k < len; ++k) {
            // Multiplying by the inverse of Z_H turns each vanishing value into the quotient's
            // value at that point.
            const GoldilocksField inv = z_h.eval_inverse(indices[k]);
            for (auto& v : values[k]) v *= inv;
        }
        batch_results[b] = std::move(values);
    });

    // One list of lde_size values per challenge.
    std::vector<std::vector<GoldilocksField>> per_challenge(nc, std::vector<GoldilocksField>(lde_size));
    // Transpose, run in parallel over challenges: value c of point b * 256 + k goes to
    // per_challenge[c].
    platform::pool::for_each_index(nc, [&](std::size_t c) {
        for (std::size_t b = 0; b < num_batches; ++b) {
            for (std::size_t k = 0; k < batch_results[b].size(); ++k) {
                per_challenge[c][b * BATCH_SIZE + k] = batch_results[b][k][c];
            }
        }
    });
    // The per-batch results are freed before the IFFTs.
    batch_results.clear();
    return platform::pool::map(nc, [&](std::size_t c) {
        // A coset IFFT with the same shift gives 2^(degree_bits + q) coefficients per challenge,
        // which split_quotient then bounds and chunks.
        return field::PolynomialValues<GoldilocksField>(std::move(per_challenge[c])).coset_ifft(shift);
    });
}

template std::vector<PolynomialCoeffs<GoldilocksField>> compute_quotient_polys(
    const circuit_data::CommonCircuitData&, const circuit_data::ProverOnlyCircuitData<config::PoseidonGoldilocksConfig>&,
    const hash::hash_types::HashOut&, const fri::oracle::PolynomialBatch<config::PoseidonGoldilocksConfig>&,
    const fri::oracle::PolynomialBatch<config::PoseidonGoldilocksConfig>&, std::span<const GoldilocksField>,
    std::span<const GoldilocksField>, std::span<const GoldilocksField>, std::span<const GoldilocksField>);
template std::vector<PolynomialCoeffs<GoldilocksField>> compute_quotient_polys(
    const circuit_data::CommonCircuitData&, const circuit_data::ProverOnlyCircuitData<config::Blake3GoldilocksConfig>&,
    const hash::hash_types::HashOut&, const fri::oracle::PolynomialBatch<config::Blake3GoldilocksConfig>&,
    const fri::oracle::PolynomialBatch<config::Blake3GoldilocksConfig>&, std::span<const GoldilocksField>,
    std::span<const GoldilocksField>, std::span<const GoldilocksField>, std::span<const GoldilocksField>);

}  // namespace trovek::plonk::quotient
