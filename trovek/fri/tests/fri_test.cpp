// FRI prover and native verifier: round trips over both hashers, hiding on
// and off and several arity schedules; the proof-of-work rule against a
// plain transcript replay; the combination and folding formulas against
// direct evaluation; and a table of forged proofs, each rejected with its
// message and none crashing.
#include <gtest/gtest.h>

#include <functional>

#include "trovek/fri/prover.hpp"
#include "trovek/fri/tests/fri_fixture.hpp"
#include "trovek/fri/validate_shape.hpp"
#include "trovek/fri/verifier.hpp"
#include "trovek/util/bits.hpp"
#include "trovek/util/coset_points.hpp"

namespace {

using namespace trovek;
using namespace trovek::fri;
using namespace trovek::fri::reduction_strategies;
using namespace trovek::fri::testing;
using iop::challenger::Challenger;
using plonk::config::Blake3GoldilocksConfig;
using plonk::config::PoseidonGoldilocksConfig;
using util::timing::TimingTree;

// Each call starts from a new copy of the shared transcript, so repeated calls on one statement
// with the same options see identical challenges; the padding options pass through unchanged.
template <class C>
proof::FriProof<typename C::Hasher> prove(const Statement<C>& s, bool deterministic,
                                          std::optional<std::size_t> pad_len = std::nullopt,
                                          std::optional<std::size_t> pad_steps = std::nullopt) {
    auto challenger = s.transcript();
    TimingTree timing;
    const auto oracles = s.oracle_ptrs();
    return oracle::PolynomialBatch<C>::prove_openings(s.instance, oracles, challenger, s.params, pad_len, pad_steps,
                                                      timing, {deterministic});
}

// Replays the transcript with the proof's caps, final polynomial and nonce to derive the
// verifier's challenges. The padding must match the prover's, or the challenges differ.
template <class C>
proof::FriChallenges challenges_for(const Statement<C>& s, const proof::FriProof<typename C::Hasher>& p,
                                    std::optional<std::size_t> pad_len = std::nullopt,
                                    std::optional<std::size_t> pad_steps = std::nullopt) {
    auto challenger = s.transcript();
    return proof::fri_challenges(challenger, p.commit_phase_merkle_caps, p.final_poly, p.pow_witness,
                                 s.params.degree_bits, s.params.config, pad_len, pad_steps);
}

template <class C>
platform::Status verify(const Statement<C>& s, const proof::FriProof<typename C::Hasher>& p,
                        const proof::FriChallenges& ch, std::span<const std::size_t> omitted = {}) {
    const auto caps = s.caps();
    // omitted lists oracle indices for which verify_fri_proof does no shape or Merkle check, as
    // OmittedOracle shows.
    return verifier::verify_fri_proof<typename C::Hasher>(s.instance, s.openings, ch, caps, p, s.params, omitted);
}

struct Case {
    bool hiding;
    FriReductionStrategy strategy;
    std::size_t degree_bits, rate_bits, cap_height;
    std::uint32_t pow_bits;
    std::uint64_t queries;
};

// ConstantArityBits{2, 2} at degree 6 gives [2, 2] and a final length of 4. {3, 1} at degree 7,
// rate 1, cap 2 gives [3, 3], since 4 + 1 - 3 = 2 still covers the cap. Fixed [1, 2, 1] leaves 1
// of 5 bits. {1, 0} at degree 3 folds down to one coefficient.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {false, ConstantArityBits{2, 2}, 6, 2, 1, 6, 5},
        {true, ConstantArityBits{3, 1}, 7, 1, 2, 6, 5},
        {true, Fixed{{}}, 4, 2, 0, 4, 4},                 // no folding: F is the final polynomial
        {false, Fixed{{1, 2, 1}}, 5, 3, 0, 0, 3},         // mixed arities down to degree 2
        {true, ConstantArityBits{1, 0}, 3, 1, 1, 17, 2},  // work items of two candidates
    };
    return c;
}

template <class C>
class FriTest : public ::testing::Test {};
using Configs = ::testing::Types<PoseidonGoldilocksConfig, Blake3GoldilocksConfig>;
TYPED_TEST_SUITE(FriTest, Configs);

TYPED_TEST(FriTest, RoundTrips) {
    // A new seed per case, so each schedule gets its own random polynomials and points.
    std::uint64_t seed = 1;
    for (const auto& c : cases()) {
        const FriConfig config{c.rate_bits, c.cap_height, c.pow_bits, c.strategy, c.queries};
        const auto s = make_statement<TypeParam>(config, c.degree_bits, c.hiding, seed++);
        const auto p = prove(s, false);
        // One commit-phase cap per folding step, and a final polynomial of 2 to the unfolded bits.
        EXPECT_EQ(p.commit_phase_merkle_caps.size(), s.params.reduction_arity_bits.size());
        EXPECT_EQ(p.final_poly.len(), s.params.final_poly_len());
        const auto ch = challenges_for(s, p);
        EXPECT_TRUE(proof::pow_response_ok(ch.fri_pow_response, c.pow_bits));
        const auto status = verify(s, p, ch);
        // The streamed message is only evaluated on failure, so error() is read only when the
        // status holds no value.
        EXPECT_TRUE(status.has_value()) << fmt::format("{}", s.params) << ": " << status.error().message();

        // Prover and verifier leave the transcript in the same state.
        auto after_prove = s.transcript();
        TimingTree timing;
        const auto oracles = s.oracle_ptrs();
        // A second, deterministic proof. The next challenge from the prover's challenger and from
        // the verifier's replay agree only if both absorbed the same sequence.
        const auto q = oracle::PolynomialBatch<TypeParam>::prove_openings(s.instance, oracles, after_prove, s.params,
                                                                          std::nullopt, std::nullopt, timing, {true});
        auto after_verify = s.transcript();
        (void)proof::fri_challenges(after_verify, q.commit_phase_merkle_caps, q.final_poly, q.pow_witness,
                                    s.params.degree_bits, s.params.config);
        EXPECT_EQ(after_prove.get_challenge(), after_verify.get_challenge());
    }
}

TYPED_TEST(FriTest, DeterministicOptionAndPadding) {
    const FriConfig config{2, 1, 5, ConstantArityBits{2, 2}, 4};
    const auto s = make_statement<TypeParam>(config, 6, true, 99);
    // With the deterministic option, the same statement gives the same proof twice.
    const auto a = prove(s, true);
    EXPECT_EQ(a, prove(s, true));
    // Padding options not larger than the real shape change nothing.
    EXPECT_EQ(a, prove(s, true, a.final_poly.len(), a.commit_phase_merkle_caps.size()));
    // Larger ones change the transcript; both sides padding alike still verify.
    const auto padded = prove(s, true, a.final_poly.len() + 3, a.commit_phase_merkle_caps.size() + 2);
    // Padding leaves the caps and final polynomial as they were and only changes what the
    // transcript absorbs, so challenges replayed without the same padding reject the proof.
    EXPECT_EQ(padded.final_poly, a.final_poly);
    EXPECT_EQ(padded.commit_phase_merkle_caps, a.commit_phase_merkle_caps);
    const auto ch = challenges_for(s, padded, a.final_poly.len() + 3, a.commit_phase_merkle_caps.size() + 2);
    EXPECT_TRUE(verify(s, padded, ch).has_value());
    EXPECT_FALSE(verify(s, padded, challenges_for(s, padded)).has_value());
}

// The nonce from the intermediate-state search, replayed through a plain
// copy of the transcript: valid, and with the deterministic option no
// smaller candidate is.
TYPED_TEST(FriTest, ProofOfWorkMatchesTranscriptReplay) {
    using H = typename TypeParam::Hasher;
    // pending puts 0 to 7 extra elements into the challenger's input after a squeeze, so the nonce
    // search starts from each of these states.
    for (std::size_t pending = 0; pending < 8; ++pending) {
        Challenger<H> c;
        c.observe_element(GoldilocksField(12345));
        (void)c.get_challenge();
        for (std::size_t i = 0; i < pending; ++i) c.observe_element(GoldilocksField(i + 7));
        const FriConfig config{1, 0, 7, Fixed{{}}, 1};
        // Copies c for each try, so every nonce is judged from the same state: absorb it, then
        // test the next challenge.
        const auto accepts = [&](std::uint64_t nonce) {
            Challenger<H> copy = c;
            copy.observe_element(GoldilocksField(nonce));
            return proof::pow_response_ok(copy.get_challenge(), 7);
        };
        const std::uint64_t first = prover::fri_proof_of_work(c, config, true).canonical();
        EXPECT_TRUE(accepts(first));
        // Every nonce below the deterministic result must fail, so that result is the smallest
        // valid one.
        for (std::uint64_t smaller = 0; smaller < first; ++smaller) ASSERT_FALSE(accepts(smaller)) << smaller;
        // Without the deterministic option, any accepted nonce is enough.
        EXPECT_TRUE(accepts(prover::fri_proof_of_work(c, config, false).canonical()));
    }
}

TEST(FriPowRuleTest, LeadingZeros) {
    EXPECT_TRUE(proof::pow_response_ok(GoldilocksField(0), 64));
    // 1 << 45 has 64 - 46 = 18 leading zeros in a 64-bit word, exactly meeting 18 bits; 1 << 46
    // has only 17.
    EXPECT_TRUE(proof::pow_response_ok(GoldilocksField(std::uint64_t{1} << 45), 18));   // exactly 18 zeros
    EXPECT_FALSE(proof::pow_response_ok(GoldilocksField(std::uint64_t{1} << 46), 18));  // 17
    // Zero bits accepts any response, even the largest canonical value.
    EXPECT_TRUE(proof::pow_response_ok(GoldilocksField(GoldilocksField::ORDER - 1), 0));
}

// The combination for a hiding instance with two batches, written out:
// (((red_0 - P_0) / (x - z0)) alpha + R(x)) alpha^m1 + (red_1 - P_1) / (x - z1).
TEST(FriCombineTest, HidingFormula) {
    using PH = hash::poseidon::PoseidonHash;
    std::mt19937_64 rng(5);
    const auto e = [&] { return QuadraticExtension(random_element(rng), random_element(rng)); };
    // Rate 1, degree 3, hiding, and no folding, so only the initial combination is exercised.
    FriParams params = FriConfig{1, 0, 0, Fixed{{}}, 1}.fri_params(3, true);
    FriInstanceInfo inst;
    // Oracle 1 is blinded, so its leaf below carries two polynomial values followed by four salt
    // values.
    inst.oracles = {{2, false}, {2, true}};
    const QuadraticExtension z0 = e(), z1 = e();
    // Batch 0: oracle 0 poly 1, oracle 1 poly 0, then R = oracle 1 poly 1; batch 1: oracle 0 polys 0, 1.
    inst.batches = {{z0, {{0, 1}, {1, 0}, {1, 1}}}, {z1, {{0, 0}, {0, 1}}}};
    proof::FriInitialTreeProof<PH> leaves;
    std::vector<GoldilocksField> l0 = {random_element(rng), random_element(rng)};
    std::vector<GoldilocksField> l1 = {random_element(rng), random_element(rng), GoldilocksField(1),
                                       GoldilocksField(2),  GoldilocksField(3),  GoldilocksField(4)};
    // The Merkle proofs are left empty; the combination is expected to succeed from the leaf
    // values alone.
    leaves.evals_proofs = {{l0, {}}, {l1, {}}};
    structure::FriOpenings os{{{{e(), e(), e()}}, {{e(), e()}}}};
    const QuadraticExtension alpha = e();
    const GoldilocksField x = random_element(rng);
    const auto pre = verifier::PrecomputedReducedOpenings::from_os_and_alpha(os, inst, alpha, true).value();
    const auto got = verifier::fri_combine_initial<PH>(inst, leaves, alpha, x, pre, params).value();

    const QuadraticExtension X(x);
    const auto& v0 = os.batches[0].values;
    const auto& v1 = os.batches[1].values;
    // Polynomial i of a batch gets alpha^i. Batch 0 reduces oracle 0 poly 1 and oracle 1 poly 0
    // and leaves R out; R is added after the division.
    const QuadraticExtension red0 = QuadraticExtension(l0[1]) + alpha * QuadraticExtension(l1[0]);
    const QuadraticExtension p0 = v0[0] + alpha * v0[1];  // R's claimed value is left out
    const QuadraticExtension red1 = QuadraticExtension(l0[0]) + alpha * QuadraticExtension(l0[1]);
    const QuadraticExtension p1 = v1[0] + alpha * v1[1];
    const QuadraticExtension expected =
        (((red0 - p0) / (X - z0)) * alpha + QuadraticExtension(l1[1])) * alpha * alpha + (red1 - p1) / (X - z1);
    EXPECT_EQ(got, expected);
}

// Folding: the coset's interpolant at beta is f(beta) for f of degree below
// the arity, whichever coset position x has.
TEST(FriFoldTest, ComputeEvaluationIsInterpolation) {
    std::mt19937_64 rng(11);
    for (std::size_t a = 0; a <= 4; ++a) {
        // Arities 1 to 16; with a = 0 the coset is the single point start and the root is 1.
        const std::size_t arity = std::size_t{1} << a;
        std::vector<QuadraticExtension> f(arity);
        for (auto& c : f) c = QuadraticExtension(random_element(rng), random_element(rng));
        const auto eval = [&](QuadraticExtension x) {
            QuadraticExtension acc = QuadraticExtension::zero();
            for (std::size_t i = arity; i-- > 0;) acc = acc * x + f[i];
            return acc;
        };
        const GoldilocksField start = random_element(rng), g = GoldilocksField::root_of_unity(a);
        // Opened values in bit-reversed order of the root index.
        std::vector<QuadraticExtension> evals(arity);
        for (std::size_t i = 0; i < arity; ++i) {
            // The value at the i-th power of the root is stored at the bit-reversed index of i.
            evals[util::reverse_bits(i, a)] = eval(QuadraticExtension(start * g.exp_u64(i)));
        }
        const QuadraticExtension beta(random_element(rng), random_element(rng));
        for (std::size_t within = 0; within < arity; ++within) {
            // x is the point at bit-reversed position `within`.
            const GoldilocksField x = start * g.exp_u64(util::reverse_bits(within, a));
            // Wherever the query sits within the coset, interpolating the arity values and
            // evaluating at beta gives f(beta), since f has no more coefficients than there are
            // points.
            EXPECT_EQ(verifier::compute_evaluation(x, within, a, evals, beta).value(), eval(beta)) << a;
        }
    }
    // Arity bits of 40 with no values must return an error rather than read out of range.
    EXPECT_FALSE(verifier::compute_evaluation(GoldilocksField(3), 0, 40, {}, QuadraticExtension::zero()).has_value());
}

// Forged proofs. Challenges are those of the honest proof unless a row
// replays the transcript, so each row reaches the check it aims at.
TYPED_TEST(FriTest, ForgedProofsAreRejected) {
    using H = typename TypeParam::Hasher;
    using Proof = proof::FriProof<H>;
    // Degree 6, rate 2, cap height 1 and four queries give the schedule [2, 2]. So every round has
    // two steps, lde_bits is 8 and each cap has two digests, which the rows below rely on.
    const FriConfig config{2, 1, 8, ConstantArityBits{2, 2}, 4};
    const auto s = make_statement<TypeParam>(config, 6, true, 7);
    const auto honest = prove(s, true);
    const auto honest_ch = challenges_for(s, honest);
    ASSERT_TRUE(verify(s, honest, honest_ch).has_value());

    struct Row {
        const char* name;
        std::function<void(Proof&, proof::FriChallenges&)> forge;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"corrupted LDE value",
         [](Proof& p, auto&) {
             p.query_round_proofs[0].initial_trees_proof.evals_proofs[0].first[1] += GoldilocksField(1);
         },
         "Invalid Merkle proof."},
        {"wrong proof-of-work nonce",
         [&](Proof& p, proof::FriChallenges& ch) {
             p.pow_witness += GoldilocksField(1);
             // Replaying the transcript with the bad nonce keeps the challenges consistent with
             // the proof, so only the proof-of-work check can fail.
             ch = challenges_for(s, p);
         },
         "Invalid proof of work witness."},
        {"wrong final polynomial",
         [](Proof& p, auto&) { p.final_poly.coeffs[0] += QuadraticExtension(GoldilocksField(1)); },
         "Final polynomial evaluation is invalid."},
        {"flipped Merkle sibling",
         [](Proof& p, auto&) {
             auto& sib = p.query_round_proofs[1].steps[0].merkle_proof.siblings[0];
             // The digest is edited through its bytes: flipping the low bit of byte 0 changes the
             // sibling while keeping a well-formed hash value.
             auto bytes = sib.to_bytes();
             bytes[0] ^= 1;
             sib = H::Hash::from_bytes(bytes);
         },
         "Invalid Merkle proof."},
        {"missing query round", [](Proof& p, auto&) { p.query_round_proofs.pop_back(); },
         "Number of query rounds does not match config."},
        {"opening of the wrong length",
         [](Proof& p, auto&) { p.query_round_proofs[2].initial_trees_proof.evals_proofs[1].first.pop_back(); },
         "Condition failed: `leaf.len() == leaf_len[i]`"},
        {"step value off the folded polynomial",
         [](Proof& p, auto&) {
             // Shifting every value of the first step in every round breaks the match with the
             // value derived from the initial openings, and that is the failure reported.
             for (auto& r : p.query_round_proofs)
                 for (auto& e : r.steps[0].evals) e += QuadraticExtension(GoldilocksField(1));
         },
         "Condition failed: `evals[x_index_within_coset] == old_eval`"},
        {"initial proof one sibling short",
         [](Proof& p, auto&) {
             // Removing one sibling makes path length plus cap height fall short of lde_bits 8.
             p.query_round_proofs[0].initial_trees_proof.evals_proofs[0].second.siblings.pop_back();
         },
         "Condition failed: `merkle_proof.len() + cap_height == params.lde_bits()`"},
        {"step proof one sibling short",
         [](Proof& p, auto&) { p.query_round_proofs[0].steps[1].merkle_proof.siblings.pop_back(); },
         "Condition failed: `merkle_proof.len() + cap_height == codeword_len_bits`"},
        {"one step too many",
         [](Proof& p, auto&) { p.query_round_proofs[3].steps.push_back(p.query_round_proofs[3].steps[0]); },
         "Condition failed: `steps.len() == params.reduction_arity_bits.len()`"},
        {"step with one value too many", [](Proof& p, auto&) { p.query_round_proofs[3].steps[0].evals.push_back({}); },
         "Condition failed: `evals.len() == arity`"},
        {"commit-phase cap of three digests",
         [](Proof& p, auto&) { p.commit_phase_merkle_caps[0].hashes.push_back({}); },
         "Condition failed: `cap.height() == cap_height`"},
        {"an extra oracle",
         [](Proof& p, auto&) { p.query_round_proofs[0].initial_trees_proof.evals_proofs.push_back({}); },
         "Condition failed: `oracle_count == inst.oracles.len()`"},
        {"final polynomial one coefficient short", [](Proof& p, auto&) { p.final_poly.coeffs.pop_back(); },
         "Condition failed: `final_poly.len() == params.final_poly_len()`"},
        {"query index beyond the codeword", [](Proof&, proof::FriChallenges& ch) { ch.fri_query_indices[0] = 1u << 8; },
         "Condition failed: `x_index < 1 << params.lde_bits()`"},
        {"index list shorter than the rounds",
         [](Proof&, proof::FriChallenges& ch) { ch.fri_query_indices.pop_back(); },
         "Condition failed: `fri_query_indices.len() == query_round_proofs.len()`"},
        {"a beta missing", [](Proof&, proof::FriChallenges& ch) { ch.fri_betas.pop_back(); },
         "Condition failed: `fri_betas.len() == params.reduction_arity_bits.len()`"},
    };
    for (const auto& row : rows) {
        // Each row starts from new copies of the honest proof and challenges, so forgeries never
        // pile up; ASSERT stops at the first row that is accepted.
        Proof p = honest;
        proof::FriChallenges ch = honest_ch;
        row.forge(p, ch);
        const auto status = verify(s, p, ch);
        ASSERT_FALSE(status.has_value()) << row.name;
        EXPECT_EQ(status.error().message(), row.message) << row.name;
    }
}

// The claimed values, the caller's caps and the instance are inputs too.
TYPED_TEST(FriTest, InconsistentStatementIsRejected) {
    // Degree 3, rate 1, cap height 0 and schedule [1, 1] (3 -> 2 -> 1), two queries, hiding.
    const FriConfig config{1, 0, 0, ConstantArityBits{1, 1}, 2};
    auto s = make_statement<TypeParam>(config, 3, true, 3);
    const auto p = prove(s, true);
    const auto ch = challenges_for(s, p);
    ASSERT_TRUE(verify(s, p, ch).has_value());

    auto wrong_value = s;
    // Batch 1 is the g zeta batch; a wrong claimed value there changes the combination and must
    // fail.
    wrong_value.openings.batches[1].values[0] += QuadraticExtension(GoldilocksField(1));
    EXPECT_FALSE(verify(wrong_value, p, ch).has_value());

    // R's claimed value is not part of the check.
    auto r_value = s;
    // The last value of batch 0 is R's; the combination leaves R's claim out, so changing it still
    // verifies.
    r_value.openings.batches[0].values.back() += QuadraticExtension(GoldilocksField(1));
    EXPECT_TRUE(verify(r_value, p, ch).has_value());

    auto short_values = s;
    short_values.openings.batches[0].values.pop_back();
    EXPECT_EQ(verify(short_values, p, ch).error().message(),
              "Condition failed: `values.len() == batch.polynomials.len()`");

    auto bad_index = s;
    // Oracle 0's leaf holds three values, so index 40 would read past it; the verifier reports an
    // error instead.
    bad_index.instance.batches[1].polynomials[0].polynomial_index = 40;
    EXPECT_EQ(verify(bad_index, p, ch).error().message(), "Condition failed: `polynomial_index < unsalted_leaf.len()`");

    const auto caps = s.caps();
    // Only the first oracle's cap, for a two-oracle instance.
    const std::vector<hash::merkle_tree::MerkleCap<typename TypeParam::Hasher>> one_cap(caps.begin(), caps.begin() + 1);
    EXPECT_EQ((verifier::verify_fri_proof<typename TypeParam::Hasher>(s.instance, s.openings, ch, one_cap, p, s.params))
                  .error()
                  .message(),
              "Condition failed: `initial_merkle_caps.len() == instance.oracles.len()`");
}

// An omitted oracle gets no shape or Merkle check: the caller supplies its
// leaves. An empty leaf there passes the shape check, not elsewhere.
TYPED_TEST(FriTest, OmittedOracle) {
    const FriConfig config{1, 0, 0, ConstantArityBits{1, 1}, 2};
    // No hiding, so neither leaf carries salt; oracle 0 is the one omitted below.
    const auto s = make_statement<TypeParam>(config, 3, false, 4);
    auto p = prove(s, true);
    const auto ch = challenges_for(s, p);
    const std::size_t omitted[] = {0};
    EXPECT_TRUE(verify(s, p, ch, omitted).has_value());
    // With oracle 0 omitted, its Merkle paths are never checked, so clearing every sibling still
    // verifies.
    for (auto& r : p.query_round_proofs) r.initial_trees_proof.evals_proofs[0].second.siblings.clear();
    EXPECT_TRUE(verify(s, p, ch, omitted).has_value());  // proof never looked at

    auto emptied = p;
    emptied.query_round_proofs[0].initial_trees_proof.evals_proofs[0].first.clear();
    // A span over the single instance, the form the batch shape check takes.
    const auto instances = std::span(&s.instance, 1);
    EXPECT_TRUE(validate_shape::validate_batch_fri_proof_shape(emptied, instances, s.params, omitted).has_value());
    EXPECT_EQ(validate_shape::validate_batch_fri_proof_shape(emptied, instances, s.params).error().message(),
              "Condition failed: `leaf.len() == leaf_len[i]`");
    // The combination then finds no value to read: an error, not a crash.
    EXPECT_EQ(verify(s, emptied, ch, omitted).error().message(),
              "Condition failed: `polynomial_index < unsalted_leaf.len()`");
}

// A committed function of degree n + 1 (the batch quotient one degree too
// high) cannot be opened: the prover's polynomials are cut to the degree
// bound, its committed leaves are not.
TYPED_TEST(FriTest, DegreeTooHighIsRejected) {
    const FriConfig config{2, 0, 0, ConstantArityBits{2, 2}, 6};
    auto s = make_statement<TypeParam>(config, 5, false, 8);
    // n = 2^5 coefficients, the honest length at degree_bits 5.
    const std::size_t n = 32;
    auto high = s.batches[0].polynomials;
    for (auto& poly : high) {
        poly.coeffs.resize(2 * n);
        poly.coeffs[n] = GoldilocksField(5);
        // Two extra nonzero coefficients at n and n + 1 raise every oracle 0 polynomial to degree
        // n + 1.
        poly.coeffs[n + 1] = GoldilocksField(9);  // degree n + 1
    }
    TimingTree timing;
    // Rate one lower over twice the length: a tree of the honest shape.
    auto forged = oracle::PolynomialBatch<TypeParam>::from_coeffs(high, config.rate_bits - 1, false, config.cap_height,
                                                                  timing, nullptr);
    // The stored coefficients are cut back to n and the shape fields set to the honest values. The
    // prover then folds the truncated polynomials while the tree still holds the high-degree
    // values.
    for (auto& poly : forged.polynomials) poly.coeffs.resize(n);
    forged.rate_bits = config.rate_bits;
    forged.degree_bits = 5;
    s.batches[0] = std::move(forged);
    // The openings are the true values of the committed functions.
    for (std::size_t b = 0; b < s.instance.batches.size(); ++b) {
        for (std::size_t i = 0; i < s.instance.batches[b].polynomials.size(); ++i) {
            const auto& info = s.instance.batches[b].polynomials[i];
            // Oracle 0 openings come from the untruncated polynomials, so the claims match what is
            // committed.
            const auto& poly =
                info.oracle_index == 0 ? high[info.polynomial_index] : s.batches[1].polynomials[info.polynomial_index];
            s.openings.batches[b].values[i] = eval_at(poly, s.instance.batches[b].point);
        }
    }
    const auto p = prove(s, true);
    const auto status = verify(s, p, challenges_for(s, p));
    ASSERT_FALSE(status.has_value());
    // The mismatch appears at the first folding check, where the opened step value differs from
    // the value the combination gives.
    EXPECT_EQ(status.error().message(), "Condition failed: `evals[x_index_within_coset] == old_eval`");
}

}  // namespace
