/*
 * Builds and checks PLONK opening sets. The four committed batches are evaluated at zeta (and the
 * Z batch also at g zeta), and the flat value vectors are cut into named lists by offsets taken
 * from the circuit data. to_fri_openings reassembles those lists into the two FRI batches, and
 * has_shape_of checks every length against the circuit. The file also computes the zero-knowledge
 * quotient chunk degree and refills a compact proof's constants and sigma openings from the
 * circuit's own polynomials. new_ is explicitly instantiated for the Poseidon and Blake3 configs.
 */
#include "trovek/plonk/proof.hpp"

#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace trovek::plonk::proof {

using fri::structure::FriOpeningBatch;
using fri::structure::FriOpenings;

QuadraticExtension eval_base_poly_at(const PolynomialCoeffs<GoldilocksField>& p, QuadraticExtension x) {
    QuadraticExtension acc = QuadraticExtension::zero();
    // Horner's rule from the top coefficient, lifting each base coefficient into the extension.
    // For c0 + c1 X the result is c1 x + c0, and an empty polynomial gives zero.
    for (auto it = p.coeffs.rbegin(); it != p.coeffs.rend(); ++it) acc = acc * x + QuadraticExtension(*it);
    return acc;
}

std::size_t zk_chunk_degree(const CommonCircuitData& common) {
    const std::size_t n = common.degree();
    std::uint64_t sum_arities = 0;
    std::uint64_t sum_cosets = 0;
    // Sums the arity bits and the per-round coset sizes 2^a - 1 over all reductions.
    for (const auto a : common.fri_params.reduction_arity_bits) {
        sum_arities += a;
        sum_cosets += (std::uint64_t{1} << a) - 1;
    }
    // For example, n = 4096, arities [4, 4] and 28 queries give final_poly_len = 16 and a coset
    // sum of 30. Then L = 4 (16 + 840) + 4 = 3428, and the chunk degree is 668.
    const std::size_t final_poly_len = n >> sum_arities;
    const std::size_t l = 4 * (final_poly_len + common.config.fri_config.num_query_rounds * sum_cosets) + 4;
    // The chunk degree is therefore at least 1.
    if (n <= l) platform::panic("assertion failed: chunk_deg > 0");
    return n - l;
}

namespace {

template <config::PlonkConfig C>
std::vector<QuadraticExtension> eval_batch(const fri::oracle::PolynomialBatch<C>& batch, QuadraticExtension x) {
    // Each polynomial is evaluated on the pool, and results stay in polynomial order.
    return platform::pool::map(batch.polynomials.size(),
                               [&](std::size_t i) { return eval_base_poly_at(batch.polynomials[i], x); });
}

std::vector<QuadraticExtension> slice(const std::vector<QuadraticExtension>& v, std::size_t start, std::size_t end) {
    // Enforces start <= end <= size, so every offset below must fit its batch.
    if (start > end || end > v.size()) {
        platform::panicf("range end index {} out of range for slice of length {}", end, v.size());
    }
    return {v.begin() + static_cast<std::ptrdiff_t>(start), v.begin() + static_cast<std::ptrdiff_t>(end)};
}

void append(std::vector<QuadraticExtension>& out, const std::vector<QuadraticExtension>& v) {
    out.insert(out.end(), v.begin(), v.end());
}

}  // namespace

template <config::PlonkConfig C>
OpeningSet OpeningSet::new_(QuadraticExtension zeta, QuadraticExtension g,
                            const fri::oracle::PolynomialBatch<C>& constants_sigmas,
                            const fri::oracle::PolynomialBatch<C>& wires,
                            const fri::oracle::PolynomialBatch<C>& zs_partial_products,
                            const fri::oracle::PolynomialBatch<C>& quotient, const CommonCircuitData& common) {
    const std::size_t nc = common.config.num_challenges;
    const std::size_t npp = common.num_partial_products;
    const std::size_t nlp = common.num_lookup_polys;
    // Constants, sigmas and the quotient are opened only at zeta. The Z batch is opened at both
    // zeta and g zeta, because the checks read Z at the next row.
    const auto cs = eval_batch(constants_sigmas, zeta);
    const auto zs = eval_batch(zs_partial_products, zeta);
    const QuadraticExtension zeta_next = g * zeta;
    const auto zs_next = eval_batch(zs_partial_products, zeta_next);
    const auto q = eval_batch(quotient, zeta);

    OpeningSet o;
    o.constants = slice(cs, 0, common.num_constants);
    o.plonk_sigmas = slice(cs, common.num_constants, common.num_constants + common.config.num_routed_wires);
    o.wires = eval_batch(wires, zeta);
    // The Z batch holds nc Zs, then nc * npp partial products, then nc * nlp lookup polys. For
    // example, nc = 2, npp = 9 and nlp = 0 give ranges [0, 2), [2, 20) and [20, 20), the last
    // empty.
    o.plonk_zs = slice(zs, 0, nc);
    o.plonk_zs_next = slice(zs_next, 0, nc);
    o.partial_products = slice(zs, nc, nc * (npp + 1));
    o.quotient_polys = slice(q, 0, common.num_quotient_polys());
    o.lookup_zs = slice(zs, nc * (npp + 1), nc * (npp + 1 + nlp));
    o.lookup_zs_next = slice(zs_next, nc * (npp + 1), nc * (npp + 1 + nlp));
    const auto range = common.random_range();
    // The masking values come from random_range within the quotient batch.
    o.random_polys = slice(q, range.start, range.end);
    return o;
}

FriOpenings OpeningSet::to_fri_openings() const {
    FriOpeningBatch at_zeta;
    // This order must match the FRI instance built from CommonCircuitData, or the batched opening
    // checks read the wrong values.
    for (const auto* v : {&constants, &plonk_sigmas, &wires, &plonk_zs, &partial_products, &quotient_polys}) {
        append(at_zeta.values, *v);
    }
    if (!lookup_zs.empty()) append(at_zeta.values, lookup_zs);
    if (!random_polys.empty()) append(at_zeta.values, random_polys);
    FriOpeningBatch at_next;
    append(at_next.values, plonk_zs_next);
    // The lookup_zs_next list is appended only when lookup_zs is non-empty, so both lists come and
    // go together.
    if (!lookup_zs.empty()) append(at_next.values, lookup_zs_next);
    FriOpenings out;
    out.batches.push_back(std::move(at_zeta));
    out.batches.push_back(std::move(at_next));
    return out;
}

bool OpeningSet::has_shape_of(const CommonCircuitData& common) const {
    const std::size_t nc = common.config.num_challenges;
    // There is one R value with zero knowledge and none without.
    return constants.size() == common.num_constants && plonk_sigmas.size() == common.config.num_routed_wires &&
           wires.size() == common.config.num_wires && plonk_zs.size() == nc && plonk_zs_next.size() == nc &&
           partial_products.size() == nc * common.num_partial_products &&
           quotient_polys.size() == common.num_quotient_polys() && lookup_zs.size() == nc * common.num_lookup_polys &&
           lookup_zs_next.size() == nc * common.num_lookup_polys &&
           random_polys.size() == (common.config.zero_knowledge ? 1u : 0u);
}

void CompactProofWithPublicInputs::fill_constants_sigmas_openings(
    OpeningSet& openings, QuadraticExtension zeta, std::span<const PolynomialCoeffs<GoldilocksField>> polys,
    const CommonCircuitData& common) {
    const std::size_t nconst = common.num_constants;
    const std::size_t nsig = common.config.num_routed_wires;
    if (polys.size() < nconst + nsig) {
        // The message names the last index needed, nconst + nsig - 1.
        platform::panicf("index out of bounds: the len is {} but the index is {}", polys.size(), nconst + nsig - 1);
    }
    std::vector<QuadraticExtension> values;
    values.reserve(nconst + nsig);
    // Only the first nconst + nsig polynomials are evaluated; any further ones are ignored.
    for (std::size_t i = 0; i < nconst + nsig; ++i) values.push_back(eval_base_poly_at(polys[i], zeta));
    openings.constants.assign(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(nconst));
    // The split keeps the same order, constants first and then sigmas.
    openings.plonk_sigmas.assign(values.begin() + static_cast<std::ptrdiff_t>(nconst), values.end());
}

// new_ is defined in this file, so these explicit instantiations make it linkable for the two
// configs.
template OpeningSet OpeningSet::new_(QuadraticExtension, QuadraticExtension,
                                     const fri::oracle::PolynomialBatch<config::PoseidonGoldilocksConfig>&,
                                     const fri::oracle::PolynomialBatch<config::PoseidonGoldilocksConfig>&,
                                     const fri::oracle::PolynomialBatch<config::PoseidonGoldilocksConfig>&,
                                     const fri::oracle::PolynomialBatch<config::PoseidonGoldilocksConfig>&,
                                     const CommonCircuitData&);
template OpeningSet OpeningSet::new_(QuadraticExtension, QuadraticExtension,
                                     const fri::oracle::PolynomialBatch<config::Blake3GoldilocksConfig>&,
                                     const fri::oracle::PolynomialBatch<config::Blake3GoldilocksConfig>&,
                                     const fri::oracle::PolynomialBatch<config::Blake3GoldilocksConfig>&,
                                     const fri::oracle::PolynomialBatch<config::Blake3GoldilocksConfig>&,
                                     const CommonCircuitData&);

}  // namespace trovek::plonk::proof
