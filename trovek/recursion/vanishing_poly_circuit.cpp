/*
 * Builds, as circuit constraints on extension targets, the vanishing-polynomial check at one
 * opening point x. Gate constraints are accumulated first. Then L_0(x) and the identity
 * permutation values k_j * x are derived. For each challenge the z-one term, any lookup terms and
 * the partial-product terms are formed. All terms are joined in one fixed order and each alpha
 * folds the whole list into one target. Every step adds gates to the shared builder, so the order
 * of calls fixes the resulting circuit.
 */
#include "trovek/recursion/vanishing_poly_circuit.hpp"

#include <fmt/format.h>

#include "platform/panic.hpp"
#include "trovek/gadgets/reducing_factor_target.hpp"
#include "trovek/recursion/lookup_circuit.hpp"

namespace trovek::recursion {

using field::GoldilocksField;
using field::QuadraticExtension;

namespace {

// Returns num_gate_constraints targets, all starting at zero; each gate writes its
// selector-filtered constraints into the same acc list.
std::vector<ExtensionTarget> evaluate_gate_constraints_circuit(CircuitBuilder& builder,
                                                               const plonk::circuit_data::CommonCircuitData& common,
                                                               const EvaluationTargets& vars) {
    builder.push_context("evaluate gate constraints", util::Level::Debug);
    std::vector<ExtensionTarget> acc(common.num_gate_constraints, builder.zero_extension());
    const auto& info = common.selectors_info;
    for (std::size_t i = 0; i < common.gates.size(); ++i) {
        builder.push_context(fmt::format("evaluate {} constraints", common.gates[i]->id()), util::Level::Debug);
        // Gate i's selector column and that column's group are looked up by index; at() throws if
        // the selector data covers fewer gates than common.gates.
        const std::size_t s = info.selector_indices.at(i);
        common.gates[i]->eval_filtered_circuit(builder, vars, i, s, info.groups.at(s), info.num_selectors(),
                                               common.num_lookup_selectors, acc);
        builder.pop_context();
    }
    builder.pop_context();
    return acc;
}

// Per chunk c of max_degree values: acc[c] * prod(f chunk) - acc[c + 1] *
// prod(g chunk).
std::vector<ExtensionTarget> check_partial_products_circuit(CircuitBuilder& builder,
                                                            std::span<const ExtensionTarget> f,
                                                            std::span<const ExtensionTarget> g,
                                                            std::span<const ExtensionTarget> accumulators,
                                                            std::size_t max_degree) {
    // Checked first, because the ceiling division below divides by max_degree.
    if (max_degree == 0) platform::panic("chunk size must be non-zero");
    // Example: 80 values with max_degree 8 give 10 chunks and need 11 accumulators (local z, nine
    // partial products, next z). 7 values with max_degree 3 give chunks of 3, 3 and 1.
    const std::size_t chunks = (f.size() + max_degree - 1) / max_degree;
    if (accumulators.size() != chunks + 1) {
        platform::panicf("partial products: {} accumulators for {} chunks", accumulators.size(), chunks);
    }
    std::vector<ExtensionTarget> terms;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t start = c * max_degree;
        const std::size_t len = std::min(max_degree, f.size() - start);
        const ExtensionTarget pf = builder.mul_many_extension(f.subspan(start, len));
        const ExtensionTarget pg = builder.mul_many_extension(g.subspan(start, len));
        const ExtensionTarget z0 = builder.zero_extension();
        // With constants 1 and 0 the addend drops out, so t = acc[c + 1] * pg.
        const ExtensionTarget t = builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(),
                                                               accumulators[c + 1], pg, z0);
        // Then acc[c] * pf - t is the chunk's term. It is zero exactly when the running product
        // steps from acc[c] to acc[c + 1] = acc[c] * pf / pg.
        terms.push_back(builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::neg_one(),
                                                     accumulators[c], pf, t));
    }
    return terms;
}

}  // namespace

std::vector<ExtensionTarget> eval_vanishing_poly_circuit(
    CircuitBuilder& builder, const plonk::circuit_data::CommonCircuitData& common, ExtensionTarget x,
    ExtensionTarget x_pow_deg, const EvaluationTargets& vars, std::span<const ExtensionTarget> local_zs,
    std::span<const ExtensionTarget> next_zs, std::span<const ExtensionTarget> local_lookup_zs,
    std::span<const ExtensionTarget> next_lookup_zs, std::span<const ExtensionTarget> partial_products,
    std::span<const ExtensionTarget> s_sigmas, std::span<const Target> betas, std::span<const Target> gammas,
    std::span<const Target> alphas, std::span<const Target> deltas) {
    const std::size_t nc = common.config.num_challenges;
    const std::size_t nr = common.config.num_routed_wires;
    const std::size_t npp = common.num_partial_products;
    const std::size_t nlp = common.num_lookup_polys;
    // These checks run before any gate is added, so short inputs fail before the builder is
    // touched. The lookup lists are checked only when the circuit has lookup polynomials.
    if (local_zs.size() < nc || next_zs.size() < nc || betas.size() < nc || gammas.size() < nc ||
        partial_products.size() < nc * npp || s_sigmas.size() < nr || common.k_is.size() < nr) {
        platform::panic("index out of bounds: fewer openings or challenges than the circuit has");
    }
    if (nlp != 0 && (local_lookup_zs.size() < nc * nlp || next_lookup_zs.size() < nc * nlp ||
                     deltas.size() < 4 * nc)) {
        platform::panic("index out of bounds: lookup values or deltas are shorter than the circuit needs");
    }

    const auto gate_terms = evaluate_gate_constraints_circuit(builder, common, vars);

    const GoldilocksField one = GoldilocksField::one();
    const GoldilocksField zero = GoldilocksField::zero();
    const GoldilocksField minus_one = GoldilocksField::neg_one();
    (void)builder.one_extension();
    const ExtensionTarget neg = builder.constant_extension(QuadraticExtension(minus_one));
    const ExtensionTarget one_ext = builder.one_extension();
    // e = x^n - 1 and d = n*x - n = n(x - 1), so l0 = (x^n - 1) / (n(x - 1)): the first Lagrange
    // basis polynomial of the size-n subgroup, evaluated at x.
    const ExtensionTarget e = builder.arithmetic_extension(one, minus_one, one_ext, x_pow_deg, one_ext);
    const GoldilocksField n(common.degree());
    const ExtensionTarget d = builder.arithmetic_extension(n, n, x, one_ext, neg);
    const ExtensionTarget l0 = builder.div_add_extension(e, d, builder.zero_extension());

    std::vector<ExtensionTarget> s_ids;
    s_ids.reserve(nr);
    // s_ids[j] = k_j * x, the identity permutation value of routed wire j at x.
    for (std::size_t j = 0; j < nr; ++j) {
        const ExtensionTarget k = builder.constant_extension(QuadraticExtension(common.k_is[j]));
        const ExtensionTarget z0 = builder.zero_extension();
        s_ids.push_back(builder.arithmetic_extension(one, zero, k, x, z0));
    }

    // The lookup selectors follow the gate selectors among the constants.
    std::vector<ExtensionTarget> lookup_selectors;
    if (nlp != 0) {
        // Example: with 3 gate selectors and 2 lookup selectors, the lookup selectors are
        // constants 3 and 4.
        const std::size_t first = common.selectors_info.num_selectors();
        for (std::size_t j = 0; j < common.num_lookup_selectors; ++j) {
            lookup_selectors.push_back(vars.constant(first + j));
        }
    }

    std::vector<ExtensionTarget> z_one_terms;
    std::vector<ExtensionTarget> pp_terms;
    std::vector<ExtensionTarget> lookup_terms;
    // f and g are sized once and fully overwritten for each challenge.
    std::vector<ExtensionTarget> f(nr), g(nr);
    for (std::size_t i = 0; i < nc; ++i) {
        // l0 * z - l0 = L_0(x)(z(x) - 1), which forces the permutation product to start at 1.
        z_one_terms.push_back(builder.arithmetic_extension(one, minus_one, l0, local_zs[i], l0));
        if (nlp != 0) {
            const auto terms = check_lookup_constraints_circuit(
                builder, common, vars, local_lookup_zs.subspan(i * nlp, nlp), next_lookup_zs.subspan(i * nlp, nlp),
                lookup_selectors, deltas.subspan(4 * i, 4));
            lookup_terms.insert(lookup_terms.end(), terms.begin(), terms.end());
        }
        // f[j] = wire_j + beta*k_j*x + gamma and g[j] = wire_j + beta*sigma_j + gamma, using
        // challenge i's beta and gamma.
        for (std::size_t j = 0; j < nr; ++j) {
            const ExtensionTarget b = builder.convert_to_ext(betas[i]);
            const ExtensionTarget gm = builder.convert_to_ext(gammas[i]);
            const ExtensionTarget o = builder.one_extension();
            const ExtensionTarget wg = builder.arithmetic_extension(one, one, o, vars.wire(j), gm);
            f[j] = builder.arithmetic_extension(one, one, b, s_ids[j], wg);
            g[j] = builder.arithmetic_extension(one, one, b, s_sigmas[j], wg);
        }
        // The chain for challenge i is z(x), its npp partial products read at i*npp, then
        // next_zs[i]. That makes npp + 2 entries, so the f list must split into npp + 1 chunks.
        std::vector<ExtensionTarget> acc;
        acc.push_back(local_zs[i]);
        for (std::size_t k = 0; k < npp; ++k) acc.push_back(partial_products[i * npp + k]);
        acc.push_back(next_zs[i]);
        // quotient_degree_factor is the chunk size, so a factor of 0 panics inside.
        const auto terms = check_partial_products_circuit(builder, f, g, acc, common.quotient_degree_factor);
        pp_terms.insert(pp_terms.end(), terms.begin(), terms.end());
    }

    // The term order is z-one, partial products, lookups, gates. Changing it changes every folded
    // output and the circuit's gates.
    std::vector<ExtensionTarget> all;
    all.reserve(z_one_terms.size() + pp_terms.size() + lookup_terms.size() + gate_terms.size());
    all.insert(all.end(), z_one_terms.begin(), z_one_terms.end());
    all.insert(all.end(), pp_terms.begin(), pp_terms.end());
    all.insert(all.end(), lookup_terms.begin(), lookup_terms.end());
    all.insert(all.end(), gate_terms.begin(), gate_terms.end());

    std::vector<ExtensionTarget> out;
    out.reserve(alphas.size());
    // Each alpha gets one output, folded over the full term list by a fresh reducer; with no
    // alphas the result is empty.
    for (const Target alpha : alphas) {
        gadgets::reducing::ReducingFactorTarget reducer(builder.convert_to_ext(alpha));
        out.push_back(reducer.reduce(all, builder));
    }
    return out;
}

}  // namespace trovek::recursion
