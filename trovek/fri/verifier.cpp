/*
 * Verifies a FRI proof for one instance. It first checks the shape, the proof of work, the round
 * count, and the lengths of the challenges and caps, and then walks each query round.
 * PrecomputedReducedOpenings folds every batch's claimed openings with alpha once. For each round,
 * fri_combine_initial folds the opened leaf values at the query point x the same way and divides
 * the difference by x minus the batch point, giving a single extension-field value. Each folding
 * step checks that value against its opened coset, interpolates the coset at beta, and moves x and
 * the index down by the arity. The last value must equal the final polynomial at the folded point.
 */
#include "trovek/fri/verifier.hpp"

#include <algorithm>
#include <utility>

#include "trovek/field/interpolation.hpp"
#include "trovek/fri/validate_shape.hpp"
#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/merkle_proofs.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/util/bit_reverse.hpp"
#include "trovek/util/bits.hpp"
#include "trovek/util/coset_points.hpp"
#include "trovek/util/reducing.hpp"

namespace trovek::fri::verifier {

using platform::fail;
using util::reducing::ReducingFactor;

namespace {

// Same linear membership test as the shape check, so both treat the omitted list the same way.
bool is_omitted(std::span<const std::size_t> omitted, std::size_t i) {
    return std::find(omitted.begin(), omitted.end(), i) != omitted.end();
}

}  // namespace

// Reduces each batch's claimed values with a fresh reducer, giving one value per batch in instance
// order; fri_combine_initial later indexes the result by the same batch number.
platform::Result<PrecomputedReducedOpenings> PrecomputedReducedOpenings::from_os_and_alpha(
    const structure::FriOpenings& openings, const structure::FriInstanceInfo& instance, QuadraticExtension alpha,
    bool hiding) {
    if (openings.batches.size() != instance.batches.size()) {
        return fail("Condition failed: `openings.batches.len() == instance.batches.len()`");
    }
    PrecomputedReducedOpenings out;
    for (std::size_t j = 0; j < openings.batches.size(); ++j) {
        std::span<const QuadraticExtension> values = openings.batches[j].values;
        if (values.size() != instance.batches[j].polynomials.size()) {
            return fail("Condition failed: `values.len() == batch.polynomials.len()`");
        }
        // Under hiding, batch 0's last value is left out of the claim; fri_combine_initial adds
        // that column's opened value separately, without a quotient.
        if (hiding && j == 0) {
            if (values.empty()) return fail("Condition failed: `!values.is_empty()`");
            values = values.first(values.size() - 1);
        }
        ReducingFactor alpha_reducer(alpha);
        out.reduced_openings_at_point.push_back(alpha_reducer.reduce(values));
    }
    return out;
}

// Rebuilds, from the opened leaves, the combined quotient value at x that the first folding step
// must match. It reads each polynomial's column from its oracle's leaf, reduces the columns per
// batch with alpha, subtracts the precomputed claim, and divides by x minus the batch point.
template <class H>
platform::Result<QuadraticExtension> fri_combine_initial(const structure::FriInstanceInfo& instance,
                                                         const proof::FriInitialTreeProof<H>& proof,
                                                         QuadraticExtension alpha, GoldilocksField x,
                                                         const PrecomputedReducedOpenings& precomputed,
                                                         const FriParams& params) {
    const auto& pairs = proof.evals_proofs;
    if (precomputed.reduced_openings_at_point.size() != instance.batches.size()) {
        return fail("Condition failed: `reduced_openings.len() == instance.batches.len()`");
    }
    ReducingFactor alpha_reducer(alpha);
    QuadraticExtension sum = QuadraticExtension::zero();
    const QuadraticExtension x_ext(x);
    std::vector<GoldilocksField> evals;
    for (std::size_t j = 0; j < instance.batches.size(); ++j) {
        const auto& batch = instance.batches[j];
        evals.clear();
        for (const auto& info : batch.polynomials) {
            // Both bounds are needed: the proof's pairs give the leaf, and the instance's oracles
            // give the blinding flag.
            if (info.oracle_index >= pairs.size() || info.oracle_index >= instance.oracles.size()) {
                return fail("Condition failed: `oracle_index < oracles.len()`");
            }
            const auto& leaf = pairs[info.oracle_index].first;
            const std::size_t salt = (instance.oracles[info.oracle_index].blinding && params.hiding) ? 4 : 0;
            // Clamps to 0 instead of wrapping, so a leaf shorter than its salt fails the index
            // check below. For example, a 7-wide blinded leaf under hiding leaves 3 usable
            // columns.
            const std::size_t unsalted = leaf.size() >= salt ? leaf.size() - salt : 0;
            if (info.polynomial_index >= unsalted) {
                return fail("Condition failed: `polynomial_index < unsalted_leaf.len()`");
            }
            evals.push_back(leaf[info.polynomial_index]);
        }
        // This mirrors the split in from_os_and_alpha, so both sides reduce the same columns.
        const bool with_r = params.hiding && j == 0;
        if (with_r && evals.empty()) return fail("Condition failed: `!values.is_empty()`");
        const std::size_t kept = with_r ? evals.size() - 1 : evals.size();
        const QuadraticExtension reduced = alpha_reducer.reduce_base(std::span(evals).first(kept));
        const auto denominator = (x_ext - batch.point).try_inverse();
        // The inverse is absent exactly when x equals the batch point, since the difference is
        // then zero.
        if (!denominator) return fail("Condition failed: `x != point`");
        // The running sum is shifted by the shared reducer before each batch's term is added, so
        // every batch lands at its own place in one alpha combination.
        sum = alpha_reducer.shift(sum) + (reduced - precomputed.reduced_openings_at_point[j]) * *denominator;
        if (with_r) {
            const QuadraticExtension r = alpha_reducer.reduce_base(std::span(evals).subspan(kept));
            sum = alpha_reducer.shift(sum) + r;
        }
    }
    return sum;
}

// Folds one coset of arity 2^arity_bits into one value. It puts the opened evaluations back in
// root order, rebuilds the coset points starting from the coset's first element, and interpolates
// them at beta.
platform::Result<QuadraticExtension> compute_evaluation(GoldilocksField x, std::size_t within, std::size_t arity_bits,
                                                        std::span<const QuadraticExtension> evals,
                                                        QuadraticExtension beta) {
    // Guards the shift on the next line and the root-of-unity lookup.
    if (arity_bits > GoldilocksField::TWO_ADICITY) return fail("Condition failed: `arity_bits <= TWO_ADICITY`");
    const std::size_t arity = std::size_t{1} << arity_bits;
    if (evals.size() != arity) return fail("Condition failed: `evals.len() == arity`");
    if (within >= arity) return fail("Condition failed: `x_index_within_coset < arity`");
    const GoldilocksField g = GoldilocksField::root_of_unity(arity_bits);

    // The opened values are in bit-reversed order of the root index.
    std::vector<QuadraticExtension> ordered(evals.begin(), evals.end());
    util::reverse_index_bits_in_place(std::span(ordered));
    // Worked example with arity_bits 2 and within 1: rev is 2, so coset_start = x * g^2. When
    // within is 0, rev is 0 and g^4 = 1, so the coset starts at x itself.
    const std::uint64_t rev = util::reverse_bits(within, arity_bits);
    const GoldilocksField coset_start = x * g.exp_u64(arity - rev);

    std::vector<std::pair<QuadraticExtension, QuadraticExtension>> points;
    points.reserve(arity);
    GoldilocksField point = coset_start;
    for (std::size_t i = 0; i < arity; ++i) {
        points.emplace_back(QuadraticExtension(point), ordered[i]);
        point *= g;
    }
    // The coset points are distinct for x != 0 (x lies on the LDE coset).
    if (coset_start.is_zero()) return fail("Condition failed: `x != 0`");
    const auto weights = field::barycentric_weights<QuadraticExtension>(points);
    // The weights depend only on the points, and evaluating the interpolant at beta gives the
    // folded value.
    return field::interpolate<QuadraticExtension>(points, beta, weights);
}

// Runs the whole check in a fixed order: every length check precedes the loops that index with it,
// and step 4 precedes step 5 because each round uses the precomputed claims.
template <class H>
platform::Status verify_fri_proof(const structure::FriInstanceInfo& instance, const structure::FriOpenings& openings,
                                  const proof::FriChallenges& challenges,
                                  std::span<const hash::merkle_tree::MerkleCap<H>> initial_merkle_caps,
                                  const proof::FriProof<H>& proof, const FriParams& params,
                                  std::span<const std::size_t> omitted_oracles) {
    using hash::merkle_proofs::verify_merkle_proof_to_cap;
    const FriConfig& config = params.config;

    // 1. Shape.
    TRY(validate_shape::validate_batch_fri_proof_shape<H>(proof, std::span(&instance, 1), params, omitted_oracles));

    // 2. Proof of work.
    if (!proof::pow_response_ok(challenges.fri_pow_response, config.proof_of_work_bits)) {
        return fail("Invalid proof of work witness.");
    }

    // 3. Number of query rounds.
    if (proof.query_round_proofs.size() != config.num_query_rounds) {
        return fail("Number of query rounds does not match config.");
    }

    // What the rounds below index, checked once (the shape check covers the
    // proof; these cover the challenges and the caller's caps).
    if (challenges.fri_query_indices.size() != proof.query_round_proofs.size()) {
        // These three checks, together with the shape check, keep every index used in the loops
        // below in bounds.
        return fail("Condition failed: `fri_query_indices.len() == query_round_proofs.len()`");
    }
    if (challenges.fri_betas.size() != params.reduction_arity_bits.size()) {
        return fail("Condition failed: `fri_betas.len() == params.reduction_arity_bits.len()`");
    }
    if (initial_merkle_caps.size() != instance.oracles.size()) {
        return fail("Condition failed: `initial_merkle_caps.len() == instance.oracles.len()`");
    }
    for (const auto& cap : initial_merkle_caps) {
        if (cap.len() != (std::size_t{1} << config.cap_height)) {
            return fail("Condition failed: `cap.height() == cap_height`");
        }
    }

    // 4. Reduced claimed values.
    const auto precomputed =
        TRY(PrecomputedReducedOpenings::from_os_and_alpha(openings, instance, challenges.fri_alpha, params.hiding));

    // 5. Query rounds.
    const std::size_t lde_bits = params.lde_bits();
    for (std::size_t r = 0; r < proof.query_round_proofs.size(); ++r) {
        const auto& round = proof.query_round_proofs[r];
        std::uint64_t x_index = challenges.fri_query_indices[r];
        // The query index must address a leaf of the LDE tree; for example, with lde_bits 5, index
        // 32 fails.
        if (x_index >> lde_bits != 0) return fail("Condition failed: `x_index < 1 << params.lde_bits()`");

        // 5.1 Initial openings (walked together with the caps; the shape
        //     check made their counts equal to the instance's oracles).
        const auto& pairs = round.initial_trees_proof.evals_proofs;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (is_omitted(omitted_oracles, i)) continue;
            // At this depth the leaf index is the query index itself, in the tree's bit-reversed
            // leaf order.
            TRY(verify_merkle_proof_to_cap<H>(pairs[i].first, x_index, initial_merkle_caps[i], pairs[i].second));
        }

        // 5.2 / 5.3 The combined value at the query point.
        GoldilocksField x = util::lde_coset_point(x_index, lde_bits);
        QuadraticExtension old_eval = TRY(
            fri_combine_initial<H>(instance, round.initial_trees_proof, challenges.fri_alpha, x, precomputed, params));

        // 5.4 Folding steps.
        for (std::size_t j = 0; j < params.reduction_arity_bits.size(); ++j) {
            const std::size_t a = params.reduction_arity_bits[j];
            const auto& step = round.steps[j];
            // The low a bits select a position within the coset and the rest select the coset. For
            // example, with a = 2 and x_index 13 (0b1101), within is 1 and coset_index is 3.
            const std::size_t within = x_index & ((std::uint64_t{1} << a) - 1);
            const std::uint64_t coset_index = x_index >> a;
            // The value carried from the previous layer must appear at its own position in the
            // opened coset.
            if (!(step.evals[within] == old_eval)) {
                return fail("Condition failed: `evals[x_index_within_coset] == old_eval`");
            }
            old_eval = TRY(compute_evaluation(x, within, a, step.evals, challenges.fri_betas[j]));

            // The step's Merkle leaf holds each extension value as its two base components, c0
            // then c1, in order.
            std::vector<GoldilocksField> leaf;
            leaf.reserve(2 * step.evals.size());
            for (const auto& e : step.evals) {
                leaf.push_back(e.c0);
                leaf.push_back(e.c1);
            }
            TRY(verify_merkle_proof_to_cap<H>(leaf, coset_index, proof.commit_phase_merkle_caps[j], step.merkle_proof));
            // Raising to 2^a maps the coset onto one point of the folded domain, which coset_index
            // addresses in the next layer.
            x = x.exp_power_of_2(a);
            x_index = coset_index;
        }

        // 5.5 The final polynomial at the folded point.
        QuadraticExtension final_eval = QuadraticExtension::zero();
        const QuadraticExtension x_ext(x);
        // Horner's rule from the highest coefficient, in the extension field.
        for (std::size_t k = proof.final_poly.len(); k-- > 0;)
            final_eval = final_eval * x_ext + proof.final_poly.coeffs[k];
        if (!(final_eval == old_eval)) return fail("Final polynomial evaluation is invalid.");
    }
    return {};
}

// Explicit instantiations for each supported hasher; the macro keeps the two signature lists
// identical.
#define TROVEK_FRI_VERIFIER_INSTANTIATE(H)                                                                            \
    template platform::Result<QuadraticExtension> fri_combine_initial<H>(                                             \
        const structure::FriInstanceInfo&, const proof::FriInitialTreeProof<H>&, QuadraticExtension, GoldilocksField, \
        const PrecomputedReducedOpenings&, const FriParams&);                                                         \
    template platform::Status verify_fri_proof<H>(                                                                    \
        const structure::FriInstanceInfo&, const structure::FriOpenings&, const proof::FriChallenges&,                \
        std::span<const hash::merkle_tree::MerkleCap<H>>, const proof::FriProof<H>&, const FriParams&,                \
        std::span<const std::size_t>);

TROVEK_FRI_VERIFIER_INSTANTIATE(hash::poseidon::PoseidonHash)
TROVEK_FRI_VERIFIER_INSTANTIATE(hash::blake3_perm::Blake3Hash<27>)

}  // namespace trovek::fri::verifier
