/*
 * Checks that a batch FRI proof has the list lengths its parameters imply, without reading any
 * field values, and returns the first failed condition as a Status. It first bounds lde_bits and
 * cap_height so that every later shift is defined. It then checks each commit-phase cap. For each
 * query round it checks the initial leaves and their path lengths, then each folding step's
 * evaluation count and path length, tracking the codeword size as arity bits are subtracted. It
 * ends with the final polynomial length. Oracles in the omitted list skip their leaf and path
 * checks.
 */
#include "trovek/fri/validate_shape.hpp"

#include <algorithm>
#include <vector>

#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/poseidon.hpp"

namespace trovek::fri::validate_shape {

namespace {

// Linear search; omitted lists are expected to be short, and duplicates in them are harmless.
bool is_omitted(std::span<const std::size_t> omitted, std::size_t i) {
    return std::find(omitted.begin(), omitted.end(), i) != omitted.end();
}

// Sizes used below must be representable as shifts; parameters beyond the
// field's two-adicity describe no committable codeword.
constexpr std::uint64_t kMaxBits = 32;

}  // namespace

template <class H>
platform::Status validate_batch_fri_proof_shape(const proof::FriProof<H>& proof,
                                                std::span<const structure::FriInstanceInfo> instances,
                                                const FriParams& params, std::span<const std::size_t> omitted_oracles) {
    const std::uint64_t cap_height = params.config.cap_height;
    const std::uint64_t lde_bits = params.lde_bits();
    // Checked before any `1 << bits` below, so the shifts that size caps and evaluations cannot
    // overflow a 64-bit word.
    if (lde_bits > kMaxBits) return platform::fail("Condition failed: `params.lde_bits() <= TWO_ADICITY`");
    // Also keeps lde_bits - cap_height non-negative, which the path-length checks below rely on.
    if (cap_height > lde_bits) return platform::fail("Condition failed: `cap_height <= params.lde_bits()`");

    // 1. Commit-phase caps. A length that is not 2^cap_height (a power of
    //    two or not) has another height.
    for (const auto& cap : proof.commit_phase_merkle_caps) {
        // For example, cap_height 2 requires exactly 4 cap entries; a cap of 3 or 8 entries fails
        // here.
        if (cap.len() != (std::size_t{1} << cap_height)) {
            return platform::fail("Condition failed: `cap.height() == cap_height`");
        }
    }

    // 2. Query rounds.
    for (const auto& round : proof.query_round_proofs) {
        const auto& pairs = round.initial_trees_proof.evals_proofs;
        // The proof's oracle count is the reference, and every instance must agree with it before
        // leaf_len is indexed.
        const std::size_t oracle_count = pairs.size();
        std::vector<std::uint64_t> leaf_len(oracle_count, 0);
        for (const auto& inst : instances) {
            if (oracle_count != inst.oracles.size()) {
                return platform::fail("Condition failed: `oracle_count == inst.oracles.len()`");
            }
            for (std::size_t i = 0; i < oracle_count; ++i) {
                // Expected width per oracle: one column per polynomial, plus 4 salt columns only
                // when the oracle is blinded and the parameters ask for hiding; for example, 3
                // blinded polynomials under hiding give 7.
                leaf_len[i] += inst.oracles[i].num_polys + ((inst.oracles[i].blinding && params.hiding) ? 4 : 0);
            }
        }
        for (std::size_t i = 0; i < oracle_count; ++i) {
            // Omitted oracles' leaves come from the caller, so neither their width nor their path
            // is checked.
            if (is_omitted(omitted_oracles, i)) continue;
            const auto& [leaf, merkle_proof] = pairs[i];
            if (leaf.size() != leaf_len[i]) return platform::fail("Condition failed: `leaf.len() == leaf_len[i]`");
            // A path climbs from a leaf to the cap, so with lde_bits 7 and cap_height 2 it must
            // hold 5 siblings.
            if (merkle_proof.len() + cap_height != lde_bits) {
                return platform::fail("Condition failed: `merkle_proof.len() + cap_height == params.lde_bits()`");
            }
        }

        // One step per configured folding, so the verifier can index steps[j] alongside
        // reduction_arity_bits[j].
        if (round.steps.size() != params.reduction_arity_bits.size()) {
            return platform::fail("Condition failed: `steps.len() == params.reduction_arity_bits.len()`");
        }
        std::uint64_t codeword_len_bits = lde_bits;
        for (std::size_t j = 0; j < round.steps.size(); ++j) {
            const std::uint64_t a = params.reduction_arity_bits[j];
            // Rejects an arity that would fold the codeword past size 1 and underflow the unsigned
            // counter.
            if (a > codeword_len_bits) return platform::fail("Condition failed: `arity_bits <= codeword_len_bits`");
            codeword_len_bits -= a;
            const auto& step = round.steps[j];
            if (step.evals.size() != (std::size_t{1} << a))
                return platform::fail("Condition failed: `evals.len() == arity`");
            // Worked example with lde_bits 7, cap_height 2 and arities {2, 2}: step 0 leaves 5
            // bits and needs a path of 3; step 1 leaves 3 bits and needs a path of 1.
            if (step.merkle_proof.len() + cap_height != codeword_len_bits) {
                return platform::fail("Condition failed: `merkle_proof.len() + cap_height == codeword_len_bits`");
            }
        }
    }

    // 3. Final polynomial.
    if (params.total_arities() > params.degree_bits) {
        // The folds together may not shrink the degree below one coefficient's worth.
        return platform::fail("Condition failed: `params.total_arities() <= params.degree_bits`");
    }
    // The verifier evaluates final_poly coefficient by coefficient, so its length must match
    // exactly.
    if (proof.final_poly.len() != params.final_poly_len()) {
        return platform::fail("Condition failed: `final_poly.len() == params.final_poly_len()`");
    }
    return {};
}

// The two explicit instantiations below are the only hasher types this translation unit provides.
template platform::Status validate_batch_fri_proof_shape(const proof::FriProof<hash::poseidon::PoseidonHash>&,
                                                         std::span<const structure::FriInstanceInfo>, const FriParams&,
                                                         std::span<const std::size_t>);
template platform::Status validate_batch_fri_proof_shape(const proof::FriProof<hash::blake3_perm::Blake3Hash<27>>&,
                                                         std::span<const structure::FriInstanceInfo>, const FriParams&,
                                                         std::span<const std::size_t>);

}  // namespace trovek::fri::validate_shape
