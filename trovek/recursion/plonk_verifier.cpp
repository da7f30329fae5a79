/*
 * Builds the in-circuit verifier of an inner PLONK proof and fills its witness.
 * add_virtual_proof_with_pis allocates targets shaped by the inner circuit's common data.
 * verify_proof hashes the public inputs, replays the transcript through get_challenges, and checks
 * the vanishing polynomial against the recombined quotient at zeta before handing the openings to
 * verify_fri_proof. set_proof_with_pis_target later writes a concrete proof into those same
 * targets. to_fri_openings fixes the order in which openings are observed, checked by FRI and
 * written to the witness.
 */
#include "trovek/recursion/plonk_verifier.hpp"

#include "platform/panic.hpp"
#include "trovek/fri/witness_util.hpp"
#include "trovek/gadgets/recursive_challenger.hpp"
#include "trovek/gadgets/reducing_factor_target.hpp"
#include "trovek/recursion/fri_targets.hpp"
#include "trovek/recursion/fri_verifier.hpp"
#include "trovek/recursion/vanishing_poly_circuit.hpp"

namespace trovek::recursion {

using field::GoldilocksField;
using gadgets::recursive_challenger::RecursiveChallenger;

namespace {

void append(std::vector<ExtensionTarget>& out, const std::vector<ExtensionTarget>& v) {
    out.insert(out.end(), v.begin(), v.end());
}

// Coefficients per quotient chunk under zero knowledge (the chunks leave
// room for the FRI blinding).
std::size_t zk_chunk_degree(const CommonCircuitData& common) {
    // Example: arity bits {2, 2} fold away 3 + 3 = 6 values per query. With final_poly_len 8 and 2
    // query rounds, reserved = 4 * (8 + 12) + 4 = 84, so a degree-1024 circuit gets chunks of 940
    // coefficients.
    const auto& p = common.fri_params;
    std::size_t folded = 0;
    for (const auto a : p.reduction_arity_bits) folded += (std::size_t{1} << a) - 1;
    const std::size_t reserved = 4 * (p.final_poly_len() + p.config.num_query_rounds * folded) + 4;
    // reserved must stay below the degree, since the unsigned subtraction below would otherwise
    // wrap. The panic stops the build first.
    if (reserved >= common.degree()) platform::panic("assertion failed: chunk_deg > 0");
    return common.degree() - reserved;
}

}  // namespace

fri::structure::FriOpeningsTarget OpeningSetTarget::to_fri_openings() const {
    fri::structure::FriOpeningBatchTarget at_zeta;
    // The zeta batch lists constants, sigmas, wires, Zs, partial products and quotients, then
    // lookup Zs and the random polynomial. Only the Zs and lookup Zs are also opened at the next
    // point, in the second batch.
    for (const auto* v : {&constants, &plonk_sigmas, &wires, &plonk_zs, &partial_products, &quotient_polys}) {
        append(at_zeta.values, *v);
    }
    if (!lookup_zs.empty()) append(at_zeta.values, lookup_zs);
    if (!random_polys.empty()) append(at_zeta.values, random_polys);
    fri::structure::FriOpeningBatchTarget at_next;
    append(at_next.values, plonk_zs_next);
    if (!lookup_zs.empty()) append(at_next.values, lookup_zs_next);
    fri::structure::FriOpeningsTarget out;
    out.batches.push_back(std::move(at_zeta));
    out.batches.push_back(std::move(at_next));
    return out;
}

ProofWithPublicInputsTarget add_virtual_proof_with_pis(CircuitBuilder& builder, const CommonCircuitData& inner_common) {
    const auto& config = inner_common.config;
    const std::size_t cap_height = inner_common.fri_params.config.cap_height;
    const std::size_t nc = config.num_challenges;
    // Hiding oracles end each leaf with 4 salt values. Zero knowledge adds one random polynomial
    // opening.
    const std::size_t salt = inner_common.fri_params.hiding ? 4 : 0;
    const std::size_t zk = config.zero_knowledge ? 1 : 0;
    const std::size_t num_quotient = inner_common.num_quotient_polys();

    ProofWithPublicInputsTarget out;
    ProofTarget& p = out.proof;
    p.wires_cap = add_virtual_cap(builder, cap_height);
    p.zs_partial_products_cap = add_virtual_cap(builder, cap_height);
    p.quotient_polys_cap = add_virtual_cap(builder, cap_height);
    auto& o = p.openings;
    o.constants = builder.add_virtual_extension_targets(inner_common.num_constants);
    o.plonk_sigmas = builder.add_virtual_extension_targets(config.num_routed_wires);
    o.wires = builder.add_virtual_extension_targets(config.num_wires);
    o.plonk_zs = builder.add_virtual_extension_targets(nc);
    o.plonk_zs_next = builder.add_virtual_extension_targets(nc);
    o.lookup_zs = builder.add_virtual_extension_targets(nc * inner_common.num_lookup_polys);
    o.lookup_zs_next = builder.add_virtual_extension_targets(nc * inner_common.num_lookup_polys);
    o.partial_products = builder.add_virtual_extension_targets(nc * inner_common.num_partial_products);
    o.quotient_polys = builder.add_virtual_extension_targets(num_quotient);
    o.random_polys = builder.add_virtual_extension_targets(zk);

    // There is one leaf width per oracle: constants with sigmas (unsalted), then wires, then Zs
    // with partial products and lookup polys, where the + 1 is each challenge's Z. For example, 2
    // challenges, 9 partial products, no lookups and hiding give 2 * (9 + 0 + 1) + 4 = 24.
    std::vector<std::size_t> leaf_counts = {
        inner_common.num_constants + config.num_routed_wires,
        config.num_wires + salt,
        nc * (inner_common.num_partial_products + inner_common.num_lookup_polys + 1) + salt,
    };
    // The quotient oracle gets a leaf width only when it holds quotient or random polynomials.
    if (num_quotient + zk != 0) leaf_counts.push_back(num_quotient + zk + salt);
    p.opening_proof = add_virtual_fri_proof(builder, leaf_counts, inner_common.fri_params);
    out.public_inputs = builder.add_virtual_targets(inner_common.num_public_inputs);
    return out;
}

ProofChallengesTarget get_challenges(CircuitBuilder& builder, const HashOutTarget& pi_hash,
                                     const MerkleCapTarget& wires_cap, const MerkleCapTarget& zs_partial_products_cap,
                                     const MerkleCapTarget& quotient_polys_cap, const OpeningSetTarget& openings,
                                     const std::vector<MerkleCapTarget>& commit_phase_merkle_caps,
                                     const std::vector<ExtensionTarget>& final_poly, Target pow_witness,
                                     const HashOutTarget& inner_circuit_digest, const CommonCircuitData& inner_common) {
    const std::size_t nc = inner_common.config.num_challenges;
    RecursiveChallenger challenger(builder);
    // The transcript absorbs the FRI parameters, the inner circuit digest and the public-input
    // hash, then each commitment before the challenges drawn from it. Moving any observe or draw
    // changes every later challenge.
    observe_fri_params_target(inner_common.fri_params, builder, challenger);
    challenger.observe_hash(inner_circuit_digest);
    challenger.observe_hash(pi_hash);

    ProofChallengesTarget c;
    challenger.observe_cap(wires_cap);
    c.plonk_betas = challenger.get_n_challenges(builder, nc);
    c.plonk_gammas = challenger.get_n_challenges(builder, nc);
    if (inner_common.num_lookup_polys != 0) {
        // With lookups, deltas hold the betas, then the gammas, then 2 * num_challenges fresh
        // draws, which is 4 per challenge round (8 entries for 2 challenges). The fresh draws come
        // before the Z cap is observed.
        c.plonk_deltas = c.plonk_betas;
        c.plonk_deltas.insert(c.plonk_deltas.end(), c.plonk_gammas.begin(), c.plonk_gammas.end());
        const auto more = challenger.get_n_challenges(builder, 2 * nc);
        c.plonk_deltas.insert(c.plonk_deltas.end(), more.begin(), more.end());
    }
    challenger.observe_cap(zs_partial_products_cap);
    c.plonk_alphas = challenger.get_n_challenges(builder, nc);
    challenger.observe_cap(quotient_polys_cap);
    c.plonk_zeta = challenger.get_extension_challenge(builder);
    // Openings are absorbed batch by batch in to_fri_openings order before the FRI challenges are
    // drawn.
    for (const auto& batch : openings.to_fri_openings().batches) challenger.observe_extension_elements(batch.values);
    c.fri_challenges = fri_challenges(challenger, builder, commit_phase_merkle_caps, final_poly, pow_witness,
                                      inner_common.config.fri_config);
    return c;
}

void verify_proof(CircuitBuilder& builder, const ProofWithPublicInputsTarget& proof_with_pis,
                  const VerifierCircuitTarget& inner_verifier, const CommonCircuitData& inner_common) {
    // A count mismatch panics here at build time, while set_proof_with_pis_target reports the same
    // mismatch as a failed Status.
    if (proof_with_pis.public_inputs.size() != inner_common.num_public_inputs) {
        platform::panicf("assertion `left == right` failed\n  left: {}\n right: {}", proof_with_pis.public_inputs.size(),
                         inner_common.num_public_inputs);
    }
    // The public inputs are hashed to 4 words without padding. That hash enters both the
    // transcript and the gate-evaluation vars.
    const auto pi_words = builder.hash_n_to_m_no_pad(proof_with_pis.public_inputs, 4);
    const HashOutTarget pi_hash = HashOutTarget::from_vec(pi_words);
    const ProofTarget& proof = proof_with_pis.proof;
    const auto& o = proof.openings;
    const ProofChallengesTarget challenges =
        get_challenges(builder, pi_hash, proof.wires_cap, proof.zs_partial_products_cap, proof.quotient_polys_cap, o,
                       proof.opening_proof.commit_phase_merkle_caps, proof.opening_proof.final_poly,
                       proof.opening_proof.pow_witness, inner_verifier.circuit_digest, inner_common);
    const ExtensionTarget zeta = challenges.plonk_zeta;

    std::optional<ExtensionTarget> zk_scale;
    std::size_t k = inner_common.quotient_degree_factor;
    // Under zero knowledge the quotient chunks are recombined with zeta^chunk_deg and
    // num_quotient_chunks values per vanishing term. Otherwise they use zeta^n and
    // quotient_degree_factor values. exp_u64_extension is emitted before the squarings below.
    if (inner_common.config.zero_knowledge) {
        const std::size_t chunk_deg = zk_chunk_degree(inner_common);
        zk_scale = builder.exp_u64_extension(zeta, chunk_deg);
        k = inner_common.num_quotient_chunks();
    }
    ExtensionTarget zeta_pow_deg = zeta;
    // degree_bits squarings give zeta^n: with degree_bits 3 the chain is zeta, zeta^2, zeta^4,
    // zeta^8.
    for (std::size_t i = 0; i < inner_common.degree_bits(); ++i) {
        zeta_pow_deg = builder.mul_extension(zeta_pow_deg, zeta_pow_deg);
    }
    const ExtensionTarget scale = zk_scale ? *zk_scale : zeta_pow_deg;

    builder.push_context("evaluate the vanishing polynomial at our challenge point, zeta.", util::Level::Debug);
    const plonk::vars::EvaluationTargets vars{o.constants, o.wires, pi_hash};
    const auto vanishing = eval_vanishing_poly_circuit(
        builder, inner_common, zeta, zeta_pow_deg, vars, o.plonk_zs, o.plonk_zs_next, o.lookup_zs, o.lookup_zs_next,
        o.partial_products, o.plonk_sigmas, challenges.plonk_betas, challenges.plonk_gammas, challenges.plonk_alphas,
        challenges.plonk_deltas);
    builder.pop_context();

    builder.push_context("check vanishing and quotient polynomials.", util::Level::Debug);
    // z_h is zeta^n - 1, the vanishing polynomial of the order-n subgroup evaluated at zeta.
    const ExtensionTarget z_h = builder.sub_extension(zeta_pow_deg, builder.one_extension());
    if (k == 0) platform::panic("chunk size must be non-zero");
    gadgets::reducing::ReducingFactorTarget scale_reducer(scale);
    // Quotient values are taken in consecutive groups of k. Group c is combined by scale_reducer,
    // multiplied by z_h and connected to vanishing term c. For example, 16 values with k = 8 form
    // 2 groups, and a shorter last group uses whatever remains.
    for (std::size_t c = 0, start = 0; start < o.quotient_polys.size(); ++c, start += k) {
        const std::size_t len = std::min(k, o.quotient_polys.size() - start);
        const ExtensionTarget recombined =
            scale_reducer.reduce(std::span<const ExtensionTarget>(o.quotient_polys).subspan(start, len), builder);
        const ExtensionTarget computed = builder.mul_extension(z_h, recombined);
        if (c >= vanishing.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", vanishing.size(), c);
        }
        builder.connect_extension(vanishing[c], computed);
    }
    builder.pop_context();

    // The caps go in oracle order, with the inner verifier's constants-sigmas cap first, matching
    // the leaf widths allocated in add_virtual_proof_with_pis.
    const std::vector<MerkleCapTarget> caps = {inner_verifier.constants_sigmas_cap, proof.wires_cap,
                                               proof.zs_partial_products_cap, proof.quotient_polys_cap};
    const auto instance = get_fri_instance_target(inner_common, builder, zeta);
    builder.push_context("verify FRI proof", util::Level::Debug);
    verify_fri_proof(builder, instance, o.to_fri_openings(), challenges.fri_challenges, caps, proof.opening_proof,
                     inner_common.fri_params);
    builder.pop_context();
}

platform::Status set_proof_with_pis_target(
    iop::witness::PartialWitness& witness, const ProofWithPublicInputsTarget& targets,
    const plonk::proof::ProofWithPublicInputs<plonk::config::PoseidonGoldilocksConfig>& proof) {
    // Witness mismatches come back as a failed Status instead of a panic, and TRY returns at the
    // first failing assignment.
    if (targets.public_inputs.size() != proof.public_inputs.size()) {
        return platform::failf("public inputs: {} targets for {} values", targets.public_inputs.size(),
                               proof.public_inputs.size());
    }
    for (std::size_t i = 0; i < targets.public_inputs.size(); ++i) {
        TRY(witness.set_target(targets.public_inputs[i], proof.public_inputs[i]));
    }
    const auto& p = proof.proof;
    const auto& t = targets.proof;
    const std::pair<const MerkleCapTarget*, const hash::merkle_tree::MerkleCap<hash::poseidon::PoseidonHash>*> caps[] = {
        {&t.wires_cap, &p.wires_cap},
        {&t.zs_partial_products_cap, &p.zs_partial_products_cap},
        {&t.quotient_polys_cap, &p.quotient_polys_cap}};
    for (const auto& [ct, cv] : caps) {
        // Cap sizes are compared before set_cap_target, so a proof with another cap height fails
        // with this message.
        if (ct->hashes.size() != cv->hashes.size()) return platform::fail("proof caps do not fit their targets");
        TRY(witness.set_cap_target(*ct, *cv));
    }
    const auto opening_targets = t.openings.to_fri_openings();
    const auto openings = p.openings.to_fri_openings();
    // Value counts are compared for each batch present in both lists before set_fri_openings runs.
    for (std::size_t b = 0; b < std::min(opening_targets.batches.size(), openings.batches.size()); ++b) {
        if (opening_targets.batches[b].values.size() != openings.batches[b].values.size()) {
            return platform::fail("FRI openings do not fit their targets");
        }
    }
    TRY(fri::witness_util::set_fri_openings(witness, opening_targets, openings));
    // The FRI proof targets are written last, and their Status is the function's result.
    return fri::witness_util::set_fri_proof_target(witness, t.opening_proof, p.opening_proof);
}

}  // namespace trovek::recursion
