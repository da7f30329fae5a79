/*
 * Evaluates every circuit constraint at a point and folds the results into one value per alpha
 * challenge, in two forms: one extension-field point for the verifier and a batch of base-field
 * coset points for the prover. Both first check input lengths and panic on anything too short or
 * mismatched. They then sum the gate constraints over all gates, build the z-one and
 * partial-product terms and any lookup terms for each challenge repetition, and combine everything
 * by Horner's rule. The batch form evaluates each gate once for the whole batch and computes the
 * partial-product checks inline. Both forms use the same term order: z-one, partial products,
 * lookups, gates.
 */
#include "trovek/plonk/vanishing_poly.hpp"

#include "platform/panic.hpp"
#include "trovek/plonk/lookup.hpp"
#include "trovek/util/partial_products.hpp"

namespace trovek::plonk::vanishing_poly {

using circuit_data::CommonCircuitData;

namespace {

// Reports a length mismatch by naming the input, its length and the expected length. It never
// returns, so callers need no code after the call.
[[noreturn]] void length_failure(const char* what, std::size_t got, std::size_t want) {
    platform::panicf("assertion `left == right` failed: {} has {} entries, expected {}", what, got, want);
}

// Each repetition needs num_lookup_polys local and next lookup Z values and four deltas. For
// example, 2 challenges and 3 lookup polys need at least 6 of each and 8 deltas. These are only
// lower bounds, so longer inputs pass.
void require_lookup_values(const CommonCircuitData& common, std::size_t local, std::size_t next,
                           std::size_t deltas) {
    const std::size_t want = common.config.num_challenges * common.num_lookup_polys;
    if (local < want || next < want || deltas < 4 * common.config.num_challenges) {
        platform::panic("index out of bounds: lookup values or deltas are shorter than the circuit needs");
    }
}

}  // namespace

// Adds each gate's filtered constraint values slot by slot into one vector of num_gate_constraints
// entries, so constraint k of every gate lands in acc[k]. Each gate is given its selector index,
// that selector's group, the selector count and the lookup-selector count.
std::vector<QuadraticExtension> evaluate_gate_constraints(const CommonCircuitData& common,
                                                          const EvaluationVars& vars) {
    std::vector<QuadraticExtension> acc(common.num_gate_constraints, QuadraticExtension::zero());
    const auto& info = common.selectors_info;
    for (std::size_t i = 0; i < common.gates.size(); ++i) {
        const std::size_t s = info.selector_indices[i];
        const auto values = common.gates[i]->eval_filtered(vars, i, s, info.groups[s], info.num_selectors(),
                                                           common.num_lookup_selectors);
        // A gate returning more values than num_gate_constraints would write past acc, so this
        // panics instead. Fewer values are allowed; the trailing slots keep the other gates' sums.
        if (values.size() > acc.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", acc.size(), values.size() - 1);
        }
        for (std::size_t k = 0; k < values.size(); ++k) acc[k] += values[k];
    }
    return acc;
}

// This is the verifier's single-point form, over the quadratic extension. The Z values, partial
// products and lookup Zs are laid out repetition-major: repetition i takes its block at offset i
// times the per-repetition count.
std::vector<QuadraticExtension> eval_vanishing_poly(
    const CommonCircuitData& common, QuadraticExtension x, const EvaluationVars& vars,
    std::span<const QuadraticExtension> local_zs, std::span<const QuadraticExtension> next_zs,
    std::span<const QuadraticExtension> local_lookup_zs, std::span<const QuadraticExtension> next_lookup_zs,
    std::span<const QuadraticExtension> partial_products, std::span<const QuadraticExtension> s_sigmas,
    std::span<const GoldilocksField> betas, std::span<const GoldilocksField> gammas,
    std::span<const GoldilocksField> alphas, std::span<const GoldilocksField> deltas) {
    const std::size_t nlp = common.num_lookup_polys;
    // Lookup inputs are checked only when the circuit has lookup polys; without them they may be
    // empty.
    if (nlp != 0) require_lookup_values(common, local_lookup_zs.size(), next_lookup_zs.size(), deltas.size());
    const std::size_t nc = common.config.num_challenges;
    const std::size_t nr = common.config.num_routed_wires;
    const std::size_t npp = common.num_partial_products;
    // Only lower bounds are checked, so extra entries are ignored.
    if (local_zs.size() < nc || next_zs.size() < nc || betas.size() < nc || gammas.size() < nc) {
        platform::panic("index out of bounds: fewer Z values or challenges than num_challenges");
    }
    if (partial_products.size() < nc * npp || s_sigmas.size() < nr || common.k_is.size() < nr) {
        platform::panic("index out of bounds: fewer partial products, sigmas or coset shifts than the circuit has");
    }

    const auto gate_terms = evaluate_gate_constraints(common, vars);

    // Computes L_0(x) = (x^n - 1) / (n (x - 1)) for n = degree. At x = 1 this formula would divide
    // by zero, so the value 1 is kept. At any other element of the size-n subgroup x^n = 1, so L_0
    // is 0.
    QuadraticExtension l_0 = QuadraticExtension::one();
    if (!(x == QuadraticExtension::one())) {
        const QuadraticExtension x_n = x.exp_u64(common.degree());
        const QuadraticExtension denom = (x - QuadraticExtension::one()) * GoldilocksField(common.degree());
        l_0 = (x_n - QuadraticExtension::one()) / denom;
    }

    std::vector<QuadraticExtension> terms;
    // Reserves one z-one term plus npp + 1 partial-product terms per repetition, plus the gate
    // terms; lookup terms are not reserved.
    terms.reserve(nc * (npp + 2) + gate_terms.size());
    for (std::size_t i = 0; i < nc; ++i) terms.push_back(l_0 * (local_zs[i] - QuadraticExtension::one()));
    // These buffers are reused across repetitions and hold per-wire factors. The numerator shifts
    // x by the wire's coset k_is[j] (the identity permutation); the denominator uses the wire's
    // sigma value.
    std::vector<QuadraticExtension> num(nr), den(nr);
    for (std::size_t i = 0; i < nc; ++i) {
        const QuadraticExtension beta(betas[i]);
        const QuadraticExtension gamma(gammas[i]);
        for (std::size_t j = 0; j < nr; ++j) {
            const QuadraticExtension w = vars.wire(j);
            num[j] = w + beta * (x * common.k_is[j]) + gamma;
            den[j] = w + beta * s_sigmas[j] + gamma;
        }
        // Passes repetition i's npp partial products with its local and next Z. The chunking by
        // quotient_degree_factor happens inside check_partial_products.
        const auto pp = util::partial_products::check_partial_products<QuadraticExtension>(
            num, den, partial_products.subspan(i * npp, npp), local_zs[i], next_zs[i],
            common.quotient_degree_factor);
        terms.insert(terms.end(), pp.begin(), pp.end());
    }
    if (nlp != 0) {
        // The lookup selectors are the constant columns directly after the gate selector columns.
        const std::size_t first = common.selectors_info.num_selectors();
        std::vector<QuadraticExtension> selectors;
        for (std::size_t j = 0; j < common.num_lookup_selectors; ++j) selectors.push_back(vars.constant(first + j));
        auto wire = [&](std::size_t j) { return vars.wire(j); };
        for (std::size_t i = 0; i < nc; ++i) {
            // Each repetition owns four consecutive deltas. Its table values, computed at those
            // deltas, are lifted into the extension.
            const auto d = deltas.subspan(4 * i, 4);
            std::vector<QuadraticExtension> d_ext(d.begin(), d.end());
            std::vector<QuadraticExtension> table_values;
            for (const auto v : lookup::lut_values_at_delta(common, d)) table_values.emplace_back(v);
            const auto lt = lookup::check_lookup_constraints<QuadraticExtension>(
                common, wire, local_lookup_zs.subspan(i * nlp, nlp), next_lookup_zs.subspan(i * nlp, nlp),
                std::span<const QuadraticExtension>(selectors), std::span<const QuadraticExtension>(d_ext),
                std::span<const QuadraticExtension>(table_values));
            terms.insert(terms.end(), lt.begin(), lt.end());
        }
    }
    // The gate terms are appended once, not per repetition, so they sit after every
    // challenge-major block.
    terms.insert(terms.end(), gate_terms.begin(), gate_terms.end());

    std::vector<QuadraticExtension> out;
    out.reserve(alphas.size());
    // Gives one combination per alpha; the alpha count is independent of num_challenges here.
    for (const auto alpha : alphas) out.push_back(vars::reduce_with_powers(terms, QuadraticExtension(alpha)));
    return out;
}

// This is the prover's batch form. Point k is xs[k], with coset index indices[k]; each batch slice
// holds one entry per point.
std::vector<std::vector<GoldilocksField>> eval_vanishing_poly_base_batch(
    const CommonCircuitData& common, std::span<const std::size_t> indices, std::span<const GoldilocksField> xs,
    const EvaluationVarsBaseBatch& vars_batch, const PointSlices& local_zs_batch, const PointSlices& next_zs_batch,
    const PointSlices& local_lookup_zs_batch, const PointSlices& next_lookup_zs_batch,
    const PointSlices& partial_products_batch, const PointSlices& s_sigmas_batch,
    std::span<const GoldilocksField> betas, std::span<const GoldilocksField> gammas,
    std::span<const GoldilocksField> deltas, std::span<const GoldilocksField> alphas,
    const field::ZeroPolyOnCoset& z_h_on_coset, std::span<const std::vector<GoldilocksField>> lut_values) {
    const std::size_t len = indices.size();
    const std::size_t nlp = common.num_lookup_polys;
    // Per-point inputs must match the batch length exactly, whereas the single-point form only
    // checks lower bounds.
    if (xs.size() != len) length_failure("points", xs.size(), len);
    if (vars_batch.len() != len) length_failure("vars batch", vars_batch.len(), len);
    if (local_zs_batch.size() != len) length_failure("local zs", local_zs_batch.size(), len);
    if (next_zs_batch.size() != len) length_failure("next zs", next_zs_batch.size(), len);
    if (partial_products_batch.size() != len) length_failure("partial products", partial_products_batch.size(), len);
    if (s_sigmas_batch.size() != len) length_failure("sigmas", s_sigmas_batch.size(), len);
    // Without lookup polys, the lookup batches must be empty rather than merely unused.
    const std::size_t lookup_len = nlp != 0 ? len : 0;
    if (local_lookup_zs_batch.size() != lookup_len) {
        length_failure("local lookup zs", local_lookup_zs_batch.size(), lookup_len);
    }
    if (next_lookup_zs_batch.size() != lookup_len) {
        length_failure("next lookup zs", next_lookup_zs_batch.size(), lookup_len);
    }
    // Each repetition needs four deltas and its own list of table values.
    if (nlp != 0 && (deltas.size() < 4 * common.config.num_challenges ||
                     lut_values.size() < common.config.num_challenges)) {
        platform::panic("index out of bounds: fewer lookup deltas or table values than repetitions need");
    }

    const std::size_t nc = common.config.num_challenges;
    const std::size_t nr = common.config.num_routed_wires;
    const std::size_t npp = common.num_partial_products;
    const std::size_t max_degree = common.quotient_degree_factor;
    if (betas.size() < nc || gammas.size() < nc || common.k_is.size() < nr) {
        platform::panic("index out of bounds: fewer challenges or coset shifts than the circuit has");
    }

    // Gate constraints of the whole batch, constraint-major.
    std::vector<GoldilocksField> gate_acc(common.num_gate_constraints * len, GoldilocksField::zero());
    const auto& info = common.selectors_info;
    // Entry c * len + k holds constraint c at point k, the layout read back in the Horner loop.
    // For example, with len = 8, constraint 2 of point 5 is at index 21.
    for (std::size_t i = 0; i < common.gates.size(); ++i) {
        const std::size_t s = info.selector_indices[i];
        const auto values = common.gates[i]->eval_filtered_base_batch(vars_batch, i, s, info.groups[s],
                                                                      info.num_selectors(),
                                                                      common.num_lookup_selectors);
        // This guards against a gate returning more values than the buffer holds, as in the
        // single-point form.
        if (values.size() > gate_acc.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", gate_acc.size(),
                             values.size() - 1);
        }
        for (std::size_t k = 0; k < values.size(); ++k) gate_acc[k] += values[k];
    }

    const std::size_t num_gate_terms = common.num_gate_constraints;
    std::vector<std::vector<GoldilocksField>> out;
    out.reserve(len);
    // With a zero chunk size, start would never advance in the chunk loop.
    if (max_degree == 0) platform::panic("chunk size must be non-zero");
    // These buffers are reused for every point to avoid per-point allocation; pp_terms and
    // lookup_terms are cleared at the start of each point.
    std::vector<GoldilocksField> z_one(nc), pp_terms, lookup_terms, selectors(common.num_lookup_selectors);
    pp_terms.reserve(nc * (npp + 1));
    const std::size_t first_lookup_selector = info.num_selectors();
    for (std::size_t k = 0; k < len; ++k) {
        const auto view = vars_batch.view(k);
        const GoldilocksField x = xs[k];
        const auto& local_zs = local_zs_batch[k];
        const auto& next_zs = next_zs_batch[k];
        const auto& pps = partial_products_batch[k];
        const auto& sigmas = s_sigmas_batch[k];
        if (local_zs.size() < nc || next_zs.size() < nc || pps.size() < nc * npp || sigmas.size() < nr) {
            platform::panic("index out of bounds: a point's Z, partial-product or sigma slice is too short");
        }
        // L_0 for point k comes from the coset's zero polynomial, given both the point's index and
        // its value.
        const GoldilocksField l_0 = z_h_on_coset.eval_l_0(indices[k], x);
        pp_terms.clear();
        for (std::size_t i = 0; i < nc; ++i) {
            z_one[i] = l_0 * (local_zs[i] - GoldilocksField::one());
            const GoldilocksField beta = betas[i];
            const GoldilocksField gamma = gammas[i];
            // The partial-product checks chunk by chunk, without buffers.
            std::size_t chunk = 0;
            // Routed wires are split into chunks of max_degree. Chunk c checks prev * prod(num) -
            // next * prod(den). For example, nr = 80 and max_degree = 8 give 10 chunks, which
            // needs exactly npp = 9 partial products.
            for (std::size_t start = 0; start < nr; start += max_degree, ++chunk) {
                GoldilocksField num = GoldilocksField::one();
                GoldilocksField den = GoldilocksField::one();
                for (std::size_t j = start; j < std::min(nr, start + max_degree); ++j) {
                    const GoldilocksField w = view.wire(j);
                    num *= w + beta * (common.k_is[j] * x) + gamma;
                    den *= w + beta * sigmas[j] + gamma;
                }
                // Stops before reading a partial product past repetition i's block when there are
                // too many chunks.
                if (chunk > npp) {
                    platform::panicf("partial products: more than {} chunks for {} accumulator pairs", npp + 1,
                                     npp + 1);
                }
                // The accumulator chain starts at Z(x) and ends at Z(g x), with the partial
                // products in between.
                const GoldilocksField prev = chunk == 0 ? local_zs[i] : pps[i * npp + chunk - 1];
                const GoldilocksField next = chunk == npp ? next_zs[i] : pps[i * npp + chunk];
                pp_terms.push_back(prev * num - next * den);
            }
            // Too few chunks would leave partial products unchecked, so the count must be exactly
            // npp + 1.
            if (chunk != npp + 1) {
                platform::panicf("partial products: {} chunks for {} accumulator pairs", chunk, npp + 1);
            }
        }
        lookup_terms.clear();
        if (nlp != 0) {
            // Reads the lookup selectors from the constant columns after the gate selectors, as in
            // the single-point form.
            for (std::size_t j = 0; j < selectors.size(); ++j) selectors[j] = view.constant(first_lookup_selector + j);
            auto wire = [&](std::size_t j) { return view.wire(j); };
            for (std::size_t i = 0; i < nc; ++i) {
                // The table values are already base-field, so lut_values[i] is passed as it is.
                const auto lt = lookup::check_lookup_constraints<GoldilocksField>(
                    common, wire, local_lookup_zs_batch[k].subspan(i * nlp, nlp),
                    next_lookup_zs_batch[k].subspan(i * nlp, nlp), std::span<const GoldilocksField>(selectors),
                    deltas.subspan(4 * i, 4), std::span<const GoldilocksField>(lut_values[i]));
                lookup_terms.insert(lookup_terms.end(), lt.begin(), lt.end());
            }
        }
        std::vector<GoldilocksField> res;
        res.reserve(alphas.size());
        for (const auto alpha : alphas) {
            // Horner from the last term: gate terms, partial products, z-one.
            GoldilocksField acc = GoldilocksField::zero();
            // Gate terms are folded first, so they take the highest powers and z_one[0] ends at
            // alpha^0. For example, with terms z, p, g and alpha a: (g a + p) a + z = z + p a + g
            // a^2, the same order as the single-point form.
            for (std::size_t c = num_gate_terms; c-- > 0;) acc = acc * alpha + gate_acc[c * len + k];
            for (std::size_t t = lookup_terms.size(); t-- > 0;) acc = acc * alpha + lookup_terms[t];
            for (std::size_t t = pp_terms.size(); t-- > 0;) acc = acc * alpha + pp_terms[t];
            for (std::size_t t = nc; t-- > 0;) acc = acc * alpha + z_one[t];
            res.push_back(acc);
        }
        out.push_back(std::move(res));
    }
    return out;
}

}  // namespace trovek::plonk::vanishing_poly
