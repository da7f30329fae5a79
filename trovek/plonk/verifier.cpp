/*
 * Verifies a proof against circuit data. It checks the public-input count and the proof's shape
 * first, so later indexing stays in range. It then derives challenges from the public-inputs hash,
 * the proof and the circuit digest. Next it checks, for each challenge, that the vanishing
 * polynomial at zeta equals Z_H(zeta) times the recombined quotient chunks. Finally it hands the
 * openings and Merkle caps to the FRI verifier. In the compact form the caller supplies the
 * constants-and-sigmas polynomials. The verifier evaluates them at each query point, writes the
 * results into the first initial-tree leaf and tells FRI to skip that tree's Merkle check.
 */
#include "trovek/plonk/verifier.hpp"

#include <vector>

#include "trovek/fri/verifier.hpp"
#include "trovek/plonk/get_challenges.hpp"
#include "trovek/plonk/vanishing_poly.hpp"
#include "trovek/plonk/vars.hpp"
#include "trovek/util/coset_points.hpp"

namespace trovek::plonk::verifier {

using field::QuadraticExtension;

namespace {

// The shape checks that keep every later index in range.
template <config::PlonkConfig C>
platform::Status check_shape(const proof::Proof<C>& p, const circuit_data::CommonCircuitData& common,
                             bool compact) {
    // The opening-set shape must match the circuit before any opening is indexed.
    if (!p.openings.has_shape_of(common)) return platform::fail("Opening set shape doesn't match circuit data.");
    // Each proof cap must hold 2^cap_height hashes; for example, height 4 gives 16. The
    // constants-sigmas cap comes from verifier_only and is not checked here.
    const std::size_t cap_len = std::size_t{1} << common.config.fri_config.cap_height;
    for (const auto* cap : {&p.wires_cap, &p.zs_partial_products_cap, &p.quotient_polys_cap}) {
        if (cap->hashes.size() != cap_len) return platform::fail("Merkle cap size doesn't match circuit data.");
    }
    // Compact mode overwrites evals_proofs[0] of every round, so each round must have at least one
    // entry.
    if (compact) {
        for (const auto& round : p.opening_proof.query_round_proofs) {
            if (round.initial_trees_proof.evals_proofs.empty()) {
                return platform::fail("Query round without initial tree openings.");
            }
        }
    }
    return {};
}

}  // namespace

// Takes the proof by value because compact mode rewrites leaves and siblings in its query rounds.
template <config::PlonkConfig C>
platform::Status verify_proof(proof::ProofWithPublicInputs<C> pwpi,
                              const circuit_data::VerifierOnlyCircuitData<C>& verifier_only,
                              const circuit_data::CommonCircuitData& common,
                              std::optional<std::span<const PolynomialCoeffs<GoldilocksField>>> polys) {
    if (pwpi.public_inputs.size() != common.num_public_inputs) {
        return platform::fail("Number of public inputs doesn't match circuit data.");
    }
    const bool compact = polys.has_value();
    // The supplied polys must cover the constants plus one sigma per routed wire; extra polys are
    // accepted.
    if (compact && polys->size() < common.num_constants + common.config.num_routed_wires) {
        return platform::fail("Fewer constants and sigmas polynomials than the circuit has.");
    }
    auto& p = pwpi.proof;
    TRY(check_shape(p, common, compact));

    // The public-inputs hash feeds the challenges and is also what gates read through vars.
    const auto public_inputs_hash = C::InnerHasher::hash_no_pad(pwpi.public_inputs);
    const auto challenges = get_challenges::get_challenges<C>(public_inputs_hash, p, p.openings, polys,
                                                               verifier_only.circuit_digest, common);
    const auto& indices = challenges.fri_challenges.fri_query_indices;
    auto& rounds = p.opening_proof.query_round_proofs;

    if (compact) {
        const std::size_t lde_bits = common.fri_params.lde_bits();
        // Taking the smaller of the query-index and round counts keeps both indexings in range.
        const std::size_t count = std::min(indices.size(), rounds.size());
        std::vector<GoldilocksField> points;
        points.reserve(count);
        // Maps each query index to its LDE coset point; the polynomial values there become that
        // round's first leaf. Its siblings are cleared because that tree is later passed to FRI as
        // omitted.
        for (std::size_t k = 0; k < count; ++k) points.push_back(util::lde_coset_point(indices[k], lde_bits));
        auto leaves = util::evaluate_polynomials_at_points(*polys, points);
        for (std::size_t k = 0; k < count; ++k) {
            auto& entry = rounds[k].initial_trees_proof.evals_proofs[0];
            entry.first = std::move(leaves[k]);
            entry.second.siblings.clear();
        }
    }

    // The vanishing polynomial at zeta against the quotient chunks.
    const auto& o = p.openings;
    const QuadraticExtension zeta = challenges.plonk_zeta;
    const vars::EvaluationVars vars{o.constants, o.wires, &public_inputs_hash};
    const auto vanishing = vanishing_poly::eval_vanishing_poly(
        common, zeta, vars, o.plonk_zs, o.plonk_zs_next, o.lookup_zs, o.lookup_zs_next, o.partial_products,
        o.plonk_sigmas, challenges.plonk_betas, challenges.plonk_gammas, challenges.plonk_alphas,
        challenges.plonk_deltas);
    // zeta^n is computed by degree_bits squarings, and Z_H(zeta) = zeta^n - 1.
    const QuadraticExtension zeta_n = zeta.exp_power_of_2(common.degree_bits());
    const QuadraticExtension z_h = zeta_n - QuadraticExtension::one();
    const std::size_t chunk_size = common.num_quotient_chunks();
    // Quotient chunks are recombined with powers of zeta^n, or of zeta^zk_chunk_degree under zero
    // knowledge. For example, chunks q0 and q1 recombine to q0 + q1 zeta^n.
    QuadraticExtension zeta_pow = zeta_n;
    if (common.config.zero_knowledge) zeta_pow = zeta.exp_u64(proof::zk_chunk_degree(common));
    for (std::size_t i = 0; i < common.config.num_challenges; ++i) {
        // Repetition i's quotient chunks start at i * chunk_size.
        const std::span<const QuadraticExtension> chunk(o.quotient_polys.data() + i * chunk_size, chunk_size);
        if (!(vanishing[i] == z_h * vars::reduce_with_powers(chunk, zeta_pow))) {
            return platform::fail(
                "Condition failed: `vanishing_polys_zeta[i] == z_h_zeta * reduce_with_powers(chunk, "
                "zeta_pow_deg_for_reducing)`");
        }
    }

    // In compact mode the CONSTANTS_SIGMAS tree is marked omitted, since its leaves were just
    // filled from the supplied polynomials and their siblings cleared.
    const std::vector<hash::merkle_tree::MerkleCap<typename C::Hasher>> caps = {
        verifier_only.constants_sigmas_cap, p.wires_cap, p.zs_partial_products_cap, p.quotient_polys_cap};
    const std::size_t omit_compact[] = {circuit_data::CONSTANTS_SIGMAS};
    const std::span<const std::size_t> omitted = compact ? std::span<const std::size_t>(omit_compact)
                                                         : std::span<const std::size_t>();
    return fri::verifier::verify_fri_proof<typename C::Hasher>(common.get_fri_instance(zeta), o.to_fri_openings(),
                                                               challenges.fri_challenges, caps, p.opening_proof,
                                                               common.fri_params, omitted);
}

// The template is defined in this file, so only these two configurations are instantiated for
// callers elsewhere.
template platform::Status verify_proof(proof::ProofWithPublicInputs<config::PoseidonGoldilocksConfig>,
                                       const circuit_data::VerifierOnlyCircuitData<config::PoseidonGoldilocksConfig>&,
                                       const circuit_data::CommonCircuitData&,
                                       std::optional<std::span<const PolynomialCoeffs<GoldilocksField>>>);
template platform::Status verify_proof(proof::ProofWithPublicInputs<config::Blake3GoldilocksConfig>,
                                       const circuit_data::VerifierOnlyCircuitData<config::Blake3GoldilocksConfig>&,
                                       const circuit_data::CommonCircuitData&,
                                       std::optional<std::span<const PolynomialCoeffs<GoldilocksField>>>);

}  // namespace trovek::plonk::verifier

namespace trovek::plonk::proof {

// Consumes the compact proof, moving its proof and public inputs into a ProofWithPublicInputs. It
// then verifies in compact mode with the supplied constants-and-sigmas polynomials.
platform::Status CompactProofWithPublicInputs::verify(
    const circuit_data::VerifierOnlyCircuitData<C>& verifier_only, const CommonCircuitData& common,
    std::span<const PolynomialCoeffs<GoldilocksField>> constants_sigmas_polys) && {
    return verifier::verify_proof<C>(ProofWithPublicInputs<C>{std::move(proof), std::move(public_inputs)},
                                     verifier_only, common, constants_sigmas_polys);
}

}  // namespace trovek::plonk::proof
