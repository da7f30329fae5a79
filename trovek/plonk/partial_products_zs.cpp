/*
 * Builds the partial-product and grand-product columns of the permutation argument for one (beta,
 * gamma) pair over the circuit's subgroup. Rows are independent up to the chunk products, so they
 * run on the pool, each with one batch inversion of its denominators. A sequential pass then
 * threads the running product from row to row, since each row's products start from the previous
 * row's final value. The per-row lists are finally transposed into columns and wrapped as value
 * polynomials.
 */
#include "trovek/plonk/partial_products_zs.hpp"

#include <utility>

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/util/partial_products.hpp"
#include "trovek/util/transpose.hpp"

namespace trovek::plonk::prover {

std::vector<PolynomialValues<GoldilocksField>> wires_permutation_partial_products_and_zs(
    const iop::witness::WitnessMatrix& witness, GoldilocksField beta, GoldilocksField gamma,
    std::span<const std::vector<GoldilocksField>> sigma_rows, std::span<const GoldilocksField> subgroup,
    const circuit_data::CommonCircuitData& common) {
    const std::size_t n = common.degree();
    const std::size_t r = common.config.num_routed_wires;
    const std::size_t d = common.quotient_degree_factor;
    const std::size_t npp = common.num_partial_products;
    if (r == 0) platform::panic("assertion failed: !quotient_values.is_empty()");
    if (d == 0) platform::panic("chunk size must be non-zero");
    if (sigma_rows.size() < n || subgroup.size() < n || witness.wire_values.size() < r || common.k_is.size() < r) {
        platform::panic("index out of bounds: the permutation data is shorter than the circuit");
    }

    // Chunk products of every row.
    auto chunk_rows = platform::pool::map(n, [&](std::size_t i) {
        const GoldilocksField x = subgroup[i];
        std::vector<GoldilocksField> den(r);
        // The denominators are gathered first so that the whole row needs a single batch
        // inversion.
        for (std::size_t j = 0; j < r; ++j) den[j] = witness.wire_values[j][i] + beta * sigma_rows[i][j] + gamma;
        const auto inv = GoldilocksField::batch_multiplicative_inverse(den);
        std::vector<GoldilocksField> q(r);
        for (std::size_t j = 0; j < r; ++j) {
            // The numerator uses the identity position k_j x_i where the denominator uses sigma.
            q[j] = (witness.wire_values[j][i] + beta * (common.k_is[j] * x) + gamma) * inv[j];
        }
        // The row's r ratios are multiplied in groups of d. For example, 80 routed wires with d =
        // 8 give 10 chunk products.
        return util::partial_products::quotient_chunk_products<GoldilocksField>(q, d);
    });

    // Running products: row i's list ends with Z(x_i).
    std::vector<std::vector<GoldilocksField>> rows;
    rows.reserve(n);
    GoldilocksField z = GoldilocksField::one();
    for (std::size_t i = 0; i < n; ++i) {
        // The list is seeded with the running product z, so its entries are Z(x_i) times the
        // leading chunk products.
        auto list = util::partial_products::partial_products_and_z_gx<GoldilocksField>(z, chunk_rows[i]);
        // Entry npp must exist, because it holds the product that carries over to the next row.
        if (npp >= list.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", list.size(), npp);
        }
        // After the swap, slot npp stores Z(x_i) and z becomes Z(x_(i+1)), the seed for the next
        // row.
        std::swap(z, list[npp]);
        rows.push_back(std::move(list));
    }
    // The chunk products are released before the transpose allocates the columns.
    chunk_rows.clear();
    // Rows of npp + 1 entries become npp + 1 columns of n values each.
    auto columns = util::transpose(rows);
    std::vector<PolynomialValues<GoldilocksField>> out;
    out.reserve(columns.size());
    for (auto& c : columns) out.emplace_back(std::move(c));
    return out;
}

}  // namespace trovek::plonk::prover
