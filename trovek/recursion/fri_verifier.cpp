/*
 * Builds the in-circuit FRI verifier from the targets of a proof, its openings and its challenges.
 * verify_fri_proof checks proof of work, reduces each opening batch by alpha once, then for each
 * query round derives the query index bits and checks every initial Merkle path against its oracle
 * cap. It then turns the index into the queried point x, combines the initial oracles into one
 * evaluation, and folds it through each reduction step with a coset interpolation gate while
 * checking that step's Merkle path. The last folded value must match the final polynomial at the
 * last x. verify_fri_proof_with_multiple_degree_bits follows the same path for a degree chosen by
 * the witness: it builds a candidate for every log size in range, selects one with random access,
 * and lets mask bits switch individual fold steps on or off. Shape mismatches in the parameters or
 * targets end in a panic with a message.
 */
#include "trovek/recursion/fri_verifier.hpp"

#include <algorithm>
#include <cmath>

#include "platform/panic.hpp"
#include "trovek/gadgets/poseidon_circuit.hpp"
#include "trovek/gadgets/reducing_factor_target.hpp"
#include "trovek/gates/coset_interpolation.hpp"
#include "trovek/util/bit_reverse.hpp"

namespace trovek::recursion {

using field::GoldilocksField;
using gadgets::reducing::ReducingFactorTarget;
using gates::coset_interpolation::CosetInterpolationGate;

namespace {

// Salted leaves end with this many extra elements, which unsalted_eval keeps out of the readable
// range.
constexpr std::size_t SALT_SIZE = 4;

// Panics with the message of an out-of-range index.
template <class V>
const typename V::value_type& at(const V& v, std::size_t i) {
    // Checked indexing: an out-of-range index panics with the length and the index instead of
    // reading past the end.
    if (i >= v.size()) platform::panicf("index out of bounds: the len is {} but the index is {}", v.size(), i);
    return v[i];
}

// An extension element occupies two consecutive wires of one row, starting at start.
ExtensionTarget ext_wires(std::size_t row, std::size_t start) { return ExtensionTarget::from_range(row, start, start + 2); }

void check_two_adicity(std::size_t n_log) {
    // root_of_unity exists only for sizes up to 2^TWO_ADICITY, so larger exponents panic here
    // before it is called.
    if (n_log > GoldilocksField::TWO_ADICITY) platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
}

// The bits are little-endian, so reversing them gives the index with its bits in reverse order;
// the exponentiations below take the power from these reversed bits, which gives the point for an
// index in bit-reversed layout.
std::vector<BoolTarget> reversed(std::span<const BoolTarget> bits) { return {bits.rbegin(), bits.rend()}; }

std::span<const BoolTarget> slice(std::span<const BoolTarget> bits, std::size_t start, std::size_t end) {
    // Panics on a backwards range or an end past the span, the same cases std::span would leave
    // undefined.
    if (start > end || end > bits.size()) {
        platform::panicf("range {}..{} out of range for slice of length {}", start, end, bits.size());
    }
    return bits.subspan(start, end - start);
}

void connect_ext(CircuitBuilder& builder, const ExtensionTarget& a, const ExtensionTarget& b) {
    // Both limbs must be tied; connecting one alone would leave the other free.
    builder.connect(a.limbs[0], b.limbs[0]);
    builder.connect(a.limbs[1], b.limbs[1]);
}

// RAII scope of the builder's context tree.
class Scope {
public:
    // The context is pushed on construction and popped on destruction, so nested Scopes close in
    // reverse order; a Scope declared at function level stays open until the function returns.
    Scope(CircuitBuilder& builder, std::string name, util::Level level = util::Level::Debug) : builder_(builder) {
        builder_.push_context(std::move(name), level);
    }
    ~Scope() { builder_.pop_context(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    CircuitBuilder& builder_;
};

// The index is split into 64 bits without a canonicity proof; the values
// with two encodings must stay a negligible share of the queried rows.
std::vector<BoolTarget> query_index_bits(CircuitBuilder& builder, Target x_index, std::size_t n_log,
                                         const FriParams& params) {
    // Share of field elements whose 64-bit split could also be read as that value plus ORDER; it
    // must stay below 2^-rate_bits times 1e-5, e.g. 1.25e-6 for rate_bits 3, which it meets at
    // roughly 2.3e-10.
    const double non_canonical_share = static_cast<double>((std::uint64_t{1} << 32) - 1) /
                                       static_cast<double>(GoldilocksField::ORDER);
    if (!(non_canonical_share < std::ldexp(1.0, -static_cast<int>(params.config.rate_bits)) * 1e-5)) {
        platform::panic(
            "A non-negligible portion of field elements are in the range that permits non-canonical encodings. Need "
            "to do more analysis or enforce canonical encodings.");
    }
    // Splitting to 64 bits ties the bits to x_index modulo the field order; only the low n_log
    // bits are kept as the query index, and the min keeps the resize from growing the vector.
    auto bits = builder.split_le(x_index, 64);
    bits.resize(std::min<std::size_t>(n_log, 64));
    return bits;
}

std::vector<Target> flatten(std::span<const ExtensionTarget> evals) {
    std::vector<Target> flat;
    flat.reserve(2 * evals.size());
    // Limb 0 then limb 1 for each evaluation, the leaf layout the commit-phase Merkle trees are
    // checked against.
    for (const auto& e : evals) {
        flat.push_back(e.limbs[0]);
        flat.push_back(e.limbs[1]);
    }
    return flat;
}

// One Poseidon row per level; the state after each level goes to `visit`.
template <class Visit>
hash::hash_types::HashOutTarget hash_path(CircuitBuilder& builder, hash::hash_types::HashOutTarget state,
                                          std::span<const BoolTarget> index_bits, const MerkleProofTarget& proof,
                                          Visit&& visit) {
    const Target zero = builder.zero();
    // Index bits beyond the path length are not consumed here; callers pass the full index and the
    // top bits serve as the cap index.
    const std::size_t steps = std::min(index_bits.size(), proof.siblings.size());
    // At each level the permutation input is the current digest, the sibling and four zeros, and
    // index_bits[i] chooses the order in which the pair is hashed; the first four output elements
    // become the next digest.
    for (std::size_t i = 0; i < steps; ++i) {
        gadgets::poseidon_circuit::TargetState input;
        for (std::size_t k = 0; k < 4; ++k) {
            input[k] = state.elements[k];
            input[4 + k] = proof.siblings[i].elements[k];
            input[8 + k] = zero;
        }
        const auto out = gadgets::poseidon_circuit::permute_swapped(builder, input, index_bits[i]);
        for (std::size_t k = 0; k < 4; ++k) state.elements[k] = out[k];
        visit(state);
    }
    return state;
}

// Element k of every cap digest, so that random_access over this column with the cap index picks
// element k of one digest.
std::vector<Target> cap_column(const MerkleCapTarget& cap, std::size_t k) {
    std::vector<Target> column;
    column.reserve(cap.hashes.size());
    for (const auto& h : cap.hashes) column.push_back(h.elements[k]);
    return column;
}

void fri_verifier_query_round(CircuitBuilder& builder, const FriInstanceInfoTarget& instance,
                              const FriChallengesTarget& challenges,
                              const PrecomputedReducedOpeningsTarget& precomputed,
                              std::span<const MerkleCapTarget> oracle_caps, const FriProofTarget& proof,
                              Target x_index, std::size_t n_log, const fri::proof::FriQueryRoundTarget& round,
                              const FriParams& params) {
    // Low n_log bits of the query index; they are replaced by shorter bit vectors as the fold
    // steps go on.
    std::vector<BoolTarget> bits = query_index_bits(builder, x_index, n_log, params);
    const std::size_t cap_height = params.config.cap_height;
    if (n_log < cap_height) platform::panicf("slice index starts at {} but ends at {}", n_log - cap_height, n_log);
    // The top cap_height of the n_log bits choose the cap entry and the lower bits the path, e.g.
    // n_log 15 and cap_height 4 give bits 11 to 14. Folding only drops low bits, so this same
    // cap_index serves every step.
    const Target cap_index = builder.le_sum(slice(bits, n_log - cap_height, n_log));

    {
        Scope scope(builder, "check FRI initial proof");
        const auto& evals_proofs = round.initial_trees_proof.evals_proofs;
        // Pairs caps and initial proofs in oracle order; each leaf is hashed up its path and must
        // reach the cap digest at cap_index.
        const std::size_t count = std::min(oracle_caps.size(), evals_proofs.size());
        for (std::size_t j = 0; j < count; ++j) {
            Scope inner(builder, fmt::format("verify {}'th initial Merkle proof", j));
            verify_merkle_proof_to_cap_with_cap_index(builder, evals_proofs[j].first, bits, cap_index, oracle_caps[j],
                                                      evals_proofs[j].second);
        }
    }

    Target query_x;
    {
        Scope scope(builder, "compute x from its index");
        const Target shift = builder.constant(GoldilocksField::coset_shift());
        check_two_adicity(n_log);
        const GoldilocksField phi = GoldilocksField::root_of_unity(n_log);
        const auto rev = reversed(bits);
        const Target e = builder.exp_from_bits_const_base(phi, rev);
        // x = coset shift times phi raised to the index with its bits reversed, phi being the
        // primitive 2^n_log root of unity.
        query_x = builder.mul(shift, e);
    }

    ExtensionTarget old_eval;
    {
        Scope scope(builder, "combine initial oracles");
        old_eval = fri_combine_initial(builder, instance, round.initial_trees_proof, challenges.fri_alpha, query_x,
                                       precomputed, params);
    }

    // Each fold step keeps the rule that old_eval is the claimed value of the current oracle at
    // query_x.
    for (std::size_t i = 0; i < params.reduction_arity_bits.size(); ++i) {
        const std::size_t a = params.reduction_arity_bits[i];
        const auto& step = at(round.steps, i);
        if (a > bits.size()) platform::panicf("range start index {} out of range for slice of length {}", a, bits.size());
        // The low a bits locate x within its coset of 2^a points; the remaining bits index the
        // coset's leaf in this step's tree.
        std::vector<BoolTarget> coset_bits(bits.begin() + static_cast<std::ptrdiff_t>(a), bits.end());
        const std::span<const BoolTarget> within_bits = slice(bits, 0, a);
        const Target within = builder.le_sum(within_bits);
        const ExtensionTarget new_eval = builder.random_access_extension(within, step.evals);
        // The opened coset entry at x's position must equal the value carried from the previous
        // step, linking the steps together.
        connect_ext(builder, new_eval, old_eval);
        {
            Scope scope(builder, "infer evaluation using interpolation");
            // Interpolates the coset's values and evaluates the result at beta, giving the folded
            // oracle's value at x^(2^a).
            old_eval = compute_evaluation(builder, query_x, within_bits, a, step.evals, at(challenges.fri_betas, i));
        }
        {
            Scope scope(builder, "verify FRI round Merkle proof.");
            // The step's leaf is the flattened coset, checked against commit-phase cap i with the
            // leaf index coset_bits; hash_path uses as many of these bits as there are siblings.
            verify_merkle_proof_to_cap_with_cap_index(builder, flatten(step.evals), coset_bits, cap_index,
                                                      at(proof.commit_phase_merkle_caps, i), step.merkle_proof);
        }
        // Folding maps x to x^(2^a), e.g. x^16 for a = 4, and the bits shrink by a to match the
        // smaller domain.
        query_x = builder.exp_power_of_2(query_x, a);
        bits = std::move(coset_bits);
    }

    Scope scope(builder, fmt::format("evaluate final polynomial of length {}", proof.final_poly.size()));
    // Evaluates the final polynomial at the last x by Horner's rule; the result must equal the
    // last folded value.
    ReducingFactorTarget horner(builder.convert_to_ext(query_x));
    const ExtensionTarget eval = horner.reduce(proof.final_poly, builder);
    connect_ext(builder, eval, old_eval);
}

}  // namespace

PrecomputedReducedOpeningsTarget PrecomputedReducedOpeningsTarget::from_os_and_alpha(
    const FriOpeningsTarget& openings, ExtensionTarget alpha, bool hiding, CircuitBuilder& builder) {
    PrecomputedReducedOpeningsTarget out;
    // Each batch's opened values are reduced with powers of alpha once here, to be reused by every
    // query round in fri_combine_initial.
    for (std::size_t b = 0; b < openings.batches.size(); ++b) {
        std::span<const ExtensionTarget> values = openings.batches[b].values;
        // Under hiding, batch 0's last value is left out, because fri_combine_initial adds that
        // polynomial on its own rather than through a quotient; an empty batch 0 panics.
        if (b == 0 && hiding) {
            if (values.empty()) platform::panic("range end index 18446744073709551615 out of range for slice");
            values = values.first(values.size() - 1);
        }
        ReducingFactorTarget alpha_reducer(alpha);
        out.reduced_openings_at_point.push_back(alpha_reducer.reduce(values, builder));
    }
    return out;
}

void check_recursion_config(const CircuitConfig& config, std::size_t max_arity_bits) {
    // The selection width covers both the fold arity and the cap index, since both are chosen by
    // random access.
    const std::size_t bits = std::max<std::size_t>(max_arity_bits, config.fri_config.cap_height);
    // The random-access gate as the configuration would size it, but with at
    // least one copy: a configuration too narrow for one copy cannot select
    // at all, and must be refused rather than pass with a gate of no copies.
    const std::size_t s = (std::size_t{1} << bits) + 2;
    const std::size_t copies =
        std::max<std::size_t>(1, std::min(config.num_routed_wires / s, config.num_wires / (s + bits)));
    // Routed wires are the selection slots of every copy plus as many constants as fit in the
    // routed wires left over, e.g. bits 4 gives s = 18; with 80 routed and 135 wires that is 4
    // copies, and with 2 constants 74 routed and 90 wires in all.
    const std::size_t ra_routed =
        s * copies + std::min(config.num_constants, config.num_routed_wires - std::min(config.num_routed_wires, s * copies));
    const std::size_t ra_wires = ra_routed + bits * copies;
    const auto ci = CosetInterpolationGate::with_max_degree(max_arity_bits, config.max_quotient_degree_factor);
    // The configuration must fit the wider of the random-access gate and the coset interpolation
    // gate for the largest arity.
    const std::size_t wires = std::max(ra_wires, ci.num_wires());
    const std::size_t routed = std::max(ra_routed, ci.shape().num_routed_wires());
    if (config.num_wires < wires) {
        platform::panicf(
            "To efficiently perform FRI checks with an arity of 2^{}, at least {} wires are needed. Consider reducing "
            "arity.",
            max_arity_bits, wires);
    }
    if (config.num_routed_wires < routed) {
        platform::panicf(
            "To efficiently perform FRI checks with an arity of 2^{}, at least {} routed wires are needed. Consider "
            "reducing arity.",
            max_arity_bits, routed);
    }
}

// Splitting the response into 64 - proof_of_work_bits bits forces it below 2^(64 -
// proof_of_work_bits), i.e. its top proof_of_work_bits bits are zero; e.g. 16 bits of work leave
// 48. The split itself is the constraint, so the bits are discarded.
void fri_verify_proof_of_work(CircuitBuilder& builder, Target fri_pow_response, const FriConfig& config) {
    (void)builder.split_le(fri_pow_response, 64 - std::min<std::size_t>(config.proof_of_work_bits, 64));
}

void verify_fri_proof(CircuitBuilder& builder, const FriInstanceInfoTarget& instance,
                      const FriOpeningsTarget& openings, const FriChallengesTarget& challenges,
                      std::span<const MerkleCapTarget> oracle_caps, const FriProofTarget& proof,
                      const FriParams& params) {
    // The configuration is checked only when there is a largest arity, i.e. when params have
    // reduction steps.
    if (const auto max_arity = params.max_arity_bits()) check_recursion_config(builder.config(), *max_arity);
    const std::size_t n_log = params.lde_bits();
    {
        Scope scope(builder, "check PoW");
        fri_verify_proof_of_work(builder, challenges.fri_pow_response, params.config);
    }
    PrecomputedReducedOpeningsTarget precomputed;
    {
        Scope scope(builder, "precompute reduced evaluations");
        precomputed =
            PrecomputedReducedOpeningsTarget::from_os_and_alpha(openings, challenges.fri_alpha, params.hiding, builder);
    }
    // The round count comes from the proof; at panics if there are fewer query indices than
    // rounds.
    const std::size_t rounds = proof.query_round_proofs.size();
    for (std::size_t r = 0; r < rounds; ++r) {
        Scope scope(builder, fmt::format("verify one (of {}) query rounds", rounds),
                    r == 1 ? util::Level::Debug : util::Level::Trace);
        fri_verifier_query_round(builder, instance, challenges, precomputed, oracle_caps, proof,
                                 at(challenges.fri_query_indices, r), n_log, proof.query_round_proofs[r], params);
    }
}

Target unsalted_eval(const FriInitialTreeProofTarget& proof, std::size_t oracle_index, std::size_t polynomial_index,
                     bool salted) {
    const auto& leaf = at(proof.evals_proofs, oracle_index).first;
    // A salted leaf shorter than the salt panics rather than underflowing the length below.
    if (salted && leaf.size() < SALT_SIZE) {
        platform::panicf("range end index {} out of range for slice of length {}", leaf.size(), SALT_SIZE);
    }
    const std::size_t unsalted = leaf.size() - (salted ? SALT_SIZE : 0);
    if (polynomial_index >= unsalted) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", unsalted, polynomial_index);
    }
    // The salt sits at the end of the leaf, so polynomial_index reads from the front and must stay
    // below the unsalted length.
    return leaf[polynomial_index];
}

ExtensionTarget fri_combine_initial(CircuitBuilder& builder, const FriInstanceInfoTarget& instance,
                                    const FriInitialTreeProofTarget& proof, ExtensionTarget alpha, Target query_x,
                                    const PrecomputedReducedOpeningsTarget& precomputed, const FriParams& params) {
    const ExtensionTarget x_ext = builder.convert_to_ext(query_x);
    ExtensionTarget sum = builder.zero_extension();
    ReducingFactorTarget alpha_reducer(alpha);
    // Batches are taken in order, up to the shorter of the instance batches and the precomputed
    // reductions.
    const std::size_t count = std::min(instance.batches.size(), precomputed.reduced_openings_at_point.size());
    for (std::size_t b = 0; b < count; ++b) {
        const auto& batch = instance.batches[b];
        // h is 1 only for batch 0 under hiding, where the last polynomial is handled apart from
        // the quotient.
        const std::size_t h = (b == 0 && params.hiding) ? 1 : 0;
        if (batch.polynomials.size() < h) platform::panic("range end index out of range for slice");
        auto salted_of = [&](std::size_t oracle_index) {
            // Leaves of an oracle carry salt only when hiding is on and that oracle is blinded.
            return params.hiding && at(instance.oracles, oracle_index).blinding;
        };
        std::vector<Target> evals;
        for (std::size_t i = 0; i + h < batch.polynomials.size(); ++i) {
            const auto& p = batch.polynomials[i];
            evals.push_back(unsalted_eval(proof, p.oracle_index, p.polynomial_index, salted_of(p.oracle_index)));
        }
        // The leaf values at x are reduced with the same alpha powers as the openings, so
        // numerator / (x - point) is one combined quotient of the batch.
        const ExtensionTarget reduced = alpha_reducer.reduce_base(evals, builder);
        const ExtensionTarget numerator = builder.sub_extension(reduced, precomputed.reduced_openings_at_point[b]);
        const ExtensionTarget denominator = builder.sub_extension(x_ext, batch.point);
        // The running sum is shifted by the reducer before each addition, so earlier terms are
        // scaled by alpha for the terms that follow, in step with the native combination.
        sum = alpha_reducer.shift(sum, builder);
        sum = builder.div_add_extension(numerator, denominator, sum);
        // The hiding polynomial is added with its leaf value as it is, with no opening subtracted
        // and no division by x - point.
        if (h == 1) {
            const auto& p = batch.polynomials.back();
            const Target masked = unsalted_eval(proof, p.oracle_index, p.polynomial_index, salted_of(p.oracle_index));
            const ExtensionTarget r = alpha_reducer.reduce_base(std::span<const Target>(&masked, 1), builder);
            sum = alpha_reducer.shift(sum, builder);
            sum = builder.add_extension(r, sum);
        }
    }
    return sum;
}

ExtensionTarget compute_evaluation(CircuitBuilder& builder, Target x, std::span<const BoolTarget> within_bits,
                                   std::size_t arity_bits, std::span<const ExtensionTarget> evals,
                                   ExtensionTarget beta) {
    check_two_adicity(arity_bits);
    const std::size_t arity = std::size_t{1} << arity_bits;
    if (evals.size() < arity) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", evals.size(), arity - 1);
    }
    const GoldilocksField g = GoldilocksField::root_of_unity(arity_bits);
    // g^(arity-1) is g's inverse, e.g. g^3 for arity 4, so start is g^-k for the in-coset position
    // k read with its bits reversed, and coset_start is the coset's first point.
    const GoldilocksField g_inv = g.exp_u64(arity - 1);
    std::vector<ExtensionTarget> values(evals.begin(), evals.end());
    // The opened coset is in bit-reversed order; reversing it puts values[i] at the i-th power of
    // g from coset_start, as the gate expects.
    util::reverse_index_bits_in_place(values);
    const auto rev = reversed(within_bits);
    const Target start = builder.exp_from_bits_const_base(g_inv, rev);
    const Target coset_start = builder.mul(start, x);

    const auto gate =
        CosetInterpolationGate::with_max_degree(arity_bits, builder.config().max_quotient_degree_factor);
    const auto& shape = gate.shape();
    // The gate's row is read before add_gate, so the wires connected here refer to the gate added
    // next.
    const std::size_t row = builder.num_gates();
    builder.connect(coset_start, Target::wire(row, shape.wire_shift()));
    for (std::size_t i = 0; i < arity; ++i) {
        connect_ext(builder, values[i], ext_wires(row, shape.wire_value(i)));
    }
    connect_ext(builder, beta, ext_wires(row, shape.wire_evaluation_point()));
    builder.add_gate(gate, {});
    // The gate constrains this output to the interpolant of the coset's values evaluated at beta.
    return ext_wires(row, shape.wire_evaluation_value());
}

void verify_merkle_proof_to_cap_with_cap_index(CircuitBuilder& builder, std::vector<Target> leaf_data,
                                               std::span<const BoolTarget> index_bits, Target cap_index,
                                               const MerkleCapTarget& cap, const MerkleProofTarget& proof) {
    // The leaf is hashed (or used as it is, if short enough) and walked up the path; each of the
    // four digest elements must equal the cap digest chosen by cap_index.
    const auto state =
        hash_path(builder, builder.hash_or_noop(std::move(leaf_data)), index_bits, proof, [](const auto&) {});
    for (std::size_t k = 0; k < 4; ++k) {
        const Target selected = builder.random_access(cap_index, cap_column(cap, k));
        builder.connect(selected, state.elements[k]);
    }
}

void verify_merkle_proof_to_cap_with_cap_indices(CircuitBuilder& builder, BoolTarget condition,
                                                 std::vector<Target> leaf_data, std::span<const BoolTarget> index_bits,
                                                 std::pair<std::size_t, std::size_t> log_n_range,
                                                 Target degree_offset, Target cap_index, const MerkleCapTarget& cap,
                                                 const MerkleProofTarget& proof) {
    // kept is the number of log sizes in the inclusive range, e.g. 10 to 12 gives 3.
    const std::size_t kept = log_n_range.second - log_n_range.first + 1;
    const auto leaf_digest = builder.hash_or_noop(std::move(leaf_data));
    std::vector<hash::hash_types::HashOutTarget> last(kept, leaf_digest);
    (void)hash_path(builder, leaf_digest, index_bits, proof, [&last](const auto& state) {
        last.erase(last.begin());
        last.push_back(state);
    });
    const Target zero = builder.zero();
    for (std::size_t k = 0; k < 4; ++k) {
        std::vector<Target> reached;
        reached.reserve(last.size());
        for (const auto& h : last) reached.push_back(h.elements[k]);
        const Target expected = builder.random_access(cap_index, cap_column(cap, k));
        // degree_offset selects the digest for the chosen log size, e.g. offset 0 picks the
        // level-6 state for log size 10 with cap height 4.
        const Target got = builder.random_access(degree_offset, std::move(reached));
        const Target diff = builder.sub(expected, got);
        // The mismatch is multiplied by condition, so the check binds only when condition is 1.
        builder.connect(builder.mul(condition.target, diff), zero);
    }
}

void verify_fri_proof_with_multiple_degree_bits(CircuitBuilder& builder, const FriInstanceInfoTarget& instance,
                                                const FriOpeningsTarget& openings,
                                                const FriChallengesTarget& challenges,
                                                std::span<const MerkleCapTarget> oracle_caps,
                                                const FriProofTarget& proof, const FriParams& params,
                                                Target degree_bits_target, std::span<const BoolTarget> degree_mask_bits,
                                                std::size_t min_degree_bits) {
    if (const auto max_arity = params.max_arity_bits()) check_recursion_config(builder.config(), *max_arity);
    const GoldilocksField one_f = GoldilocksField::one();
    const GoldilocksField minus_one = GoldilocksField::neg_one();
    const std::size_t rate_bits = params.config.rate_bits;
    const std::size_t cap_height = params.config.cap_height;
    const std::size_t log_n = rate_bits + params.degree_bits;
    // current_log_n = rate_bits + degree_bits_target, the witness-chosen log size of the LDE.
    const Target current_log_n = builder.arithmetic(one_f, one_f, builder.constant(GoldilocksField(rate_bits)),
                                                    builder.one(), degree_bits_target);
    const std::size_t min_log_n = rate_bits + min_degree_bits;
    {
        Scope scope(builder, "check PoW");
        fri_verify_proof_of_work(builder, challenges.fri_pow_response, params.config);
    }
    PrecomputedReducedOpeningsTarget precomputed;
    {
        Scope scope(builder, "precompute reduced evaluations");
        precomputed =
            PrecomputedReducedOpeningsTarget::from_os_and_alpha(openings, challenges.fri_alpha, params.hiding, builder);
    }
    const std::size_t rounds = proof.query_round_proofs.size();
    // Every candidate log size must exceed cap_height so that its cap index bits exist below its
    // top; with no rounds nothing is checked.
    if (rounds > 0 && min_log_n <= cap_height) {
        platform::panic("assertion failed: *log_n_range.start() > params.config.cap_height");
    }
    const std::pair<std::size_t, std::size_t> range{min_log_n, log_n};
    std::size_t arities = 0;
    for (const auto a : params.reduction_arity_bits) arities += a;

    for (std::size_t r = 0; r < rounds; ++r) {
        Scope round_scope(builder, fmt::format("verify one (of {}) query rounds", rounds),
                          r == 1 ? util::Level::Debug : util::Level::Trace);
        const auto& round = proof.query_round_proofs[r];
        // Offset into every per-size candidate list below, from 0 for min_log_n to log_n -
        // min_log_n for the largest size.
        const Target degree_offset = builder.sub(current_log_n, builder.constant(GoldilocksField(min_log_n)));
        std::vector<BoolTarget> bits =
            query_index_bits(builder, at(challenges.fri_query_indices, r), log_n, params);
        std::vector<Target> cap_indices;
        // One cap index per candidate size, made of the top cap_height of that size's n bits, then
        // selected by degree_offset.
        for (std::size_t n = min_log_n; n <= log_n; ++n) {
            cap_indices.push_back(builder.le_sum(slice(bits, n - cap_height, n)));
        }
        const Target cap_index = builder.random_access(degree_offset, std::move(cap_indices));
        {
            Scope scope(builder, "check FRI initial proof");
            // The initial Merkle paths are always enforced.
            const BoolTarget condition = builder.true_target();
            const auto& evals_proofs = round.initial_trees_proof.evals_proofs;
            const std::size_t count = std::min(oracle_caps.size(), evals_proofs.size());
            for (std::size_t j = 0; j < count; ++j) {
                Scope inner(builder, fmt::format("verify {}'th initial Merkle proof", j));
                verify_merkle_proof_to_cap_with_cap_indices(builder, condition, evals_proofs[j].first, bits, range,
                                                            degree_offset, cap_index, oracle_caps[j],
                                                            evals_proofs[j].second);
            }
        }
        const Target shift = builder.constant(GoldilocksField::coset_shift());
        std::vector<Target> xs;
        // One candidate x per log size, shift times the 2^n root of unity raised to the low n bits
        // read in reverse, then selected by degree_offset.
        for (std::size_t n = min_log_n; n <= log_n; ++n) {
            Scope scope(builder, "compute x from its index");
            check_two_adicity(n);
            const auto rev = reversed(slice(bits, 0, n));
            xs.push_back(builder.mul(shift, builder.exp_from_bits_const_base(GoldilocksField::root_of_unity(n), rev)));
        }
        Target query_x = builder.random_access(degree_offset, std::move(xs));
        ExtensionTarget old_eval;
        {
            Scope scope(builder, "combine initial oracles");
            old_eval = fri_combine_initial(builder, instance, round.initial_trees_proof, challenges.fri_alpha, query_x,
                                           precomputed, params);
        }
        if (arities > degree_mask_bits.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", degree_mask_bits.size(),
                             degree_mask_bits.size() - arities);
        }
        // Step i reads the mask bit at len - sum of all arities + sum of earlier arities, e.g.
        // mask length 10 and arities [4, 4] read bits 2 and 6; a mask shorter than the arity sum
        // panics.
        std::size_t j = degree_mask_bits.size() - arities;
        for (std::size_t i = 0; i < params.reduction_arity_bits.size(); ++i) {
            const std::size_t a = params.reduction_arity_bits[i];
            const auto& step = at(round.steps, i);
            if (a > bits.size()) {
                platform::panicf("range start index {} out of range for slice of length {}", a, bits.size());
            }
            std::vector<BoolTarget> coset_bits(bits.begin() + static_cast<std::ptrdiff_t>(a), bits.end());
            const std::span<const BoolTarget> within_bits = slice(bits, 0, a);
            const Target within = builder.le_sum(within_bits);
            const ExtensionTarget new_eval = builder.random_access_extension(within, step.evals);
            const BoolTarget active = at(degree_mask_bits, j);
            // new_eval - old_eval is multiplied by the step's mask bit, so the carried value must
            // match the coset only on an active step.
            for (std::size_t k = 0; k < 2; ++k) {
                const Target d = builder.arithmetic(one_f, minus_one, new_eval.limbs[k], builder.one(), old_eval.limbs[k]);
                builder.connect(builder.mul(active.target, d), builder.zero());
            }
            {
                Scope scope(builder, "infer evaluation using interpolation");
                const ExtensionTarget e =
                    compute_evaluation(builder, query_x, within_bits, a, step.evals, at(challenges.fri_betas, i));
                const ExtensionTarget active_ext = builder.convert_to_ext(active.target);
                // t = active*old - old, then old = active*e - t = old + active*(e - old): the
                // interpolated value replaces old_eval only on an active step.
                const ExtensionTarget t = builder.arithmetic_extension(one_f, minus_one, active_ext, old_eval, old_eval);
                old_eval = builder.arithmetic_extension(one_f, minus_one, active_ext, e, t);
            }
            {
                Scope scope(builder, "verify FRI round Merkle proof.");
                // The commit-phase path is enforced only on an active step.
                verify_merkle_proof_to_cap_with_cap_indices(builder, active, flatten(step.evals), coset_bits, range,
                                                            degree_offset, cap_index,
                                                            at(proof.commit_phase_merkle_caps, i), step.merkle_proof);
            }
            const Target x2 = builder.exp_power_of_2(query_x, a);
            const Target t = builder.arithmetic(one_f, minus_one, active.target, query_x, query_x);
            // Same selection as for old_eval: x becomes x^(2^a) on an active step and stays
            // unchanged otherwise.
            query_x = builder.arithmetic(one_f, minus_one, active.target, x2, t);
            bits = std::move(coset_bits);
            // The mask offset advances by the step's arity bits, keeping the per-step bit
            // positions described above.
            j += a;
        }
        Scope scope(builder, fmt::format("evaluate final polynomial of length {}", proof.final_poly.size()));
        ReducingFactorTarget horner(builder.convert_to_ext(query_x));
        const ExtensionTarget eval = horner.reduce(proof.final_poly, builder);
        // The final polynomial at the last selected x must equal the carried value, whichever
        // steps were active.
        connect_ext(builder, eval, old_eval);
    }
}

}  // namespace trovek::recursion
