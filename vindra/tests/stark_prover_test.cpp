/*
 * Proves the two toy STARKs and checks each proof with the native test verifier, which must replay
 * the same zeta that the prover returns. It also checks several other behaviours: the exact
 * elements that StarkConfig::observe feeds to the challenger, how openings are grouped into FRI
 * batches, and that proving the same inputs twice gives the same proof. Further tests cover
 * malformed inputs and corrupted traces, each of which must produce a specific error or panic, and
 * the order of the prover's timing scopes. The helpers small_config, options and prove set the
 * parameters that every test shares.
 */
#include "vindra/prover.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/plonk/config.hpp"
#include "vindra/tests/stark_verifier.hpp"
#include "vindra/tests/toy_starks.hpp"

namespace {

using namespace vindra;
using trovek::field::PolynomialValues;
using trovek::field::QuadraticExtension;
using trovek::fri::reduction_strategies::ConstantArityBits;
using trovek::plonk::config::PoseidonGoldilocksConfig;
using vindra::testing::FibonacciStark;
using vindra::testing::RangeCheckStark;
using F = trovek::field::GoldilocksField;
using C = PoseidonGoldilocksConfig;
using Challenger = trovek::iop::challenger::Challenger<C::Hasher>;

// Four-element preprocessed digest passed to every prove and verify call. A digest list of any
// other non-zero length is rejected. The transcript absorbs it right after the public inputs, so a
// different digest changes every later challenge.
const std::array<F, 4> kDigest = {F(11), F(22), F(33), F(44)};

// The second StarkConfig field is the number of challenges (2 here). That is why Fibonacci opens 4
// quotient values and range-check opens 6 helper values. rate_bits 0 gives a blowup of 1, which
// fails the degree-3 check; rate_bits 1 gives a blowup of 2, and 3 <= 2 + 1 passes.
config::StarkConfig small_config(std::vector<std::size_t> preprocessed, std::size_t rate_bits = 1) {
    return config::StarkConfig{100, 2, trovek::fri::FriConfig{rate_bits, 2, 4, ConstantArityBits{2, 2}, 12},
                               std::move(preprocessed)};
}

// Pass check_trace = false to let a bad trace reach the verifier. Deterministic proof-of-work
// keeps repeated proofs of the same input comparable.
prover::ProveOptions options(bool check_trace) {
    prover::ProveOptions o;
    o.check_trace = check_trace;
    o.fri.deterministic_pow = true;
    return o;
}

// The challenger receives the two leading fields and the three first FRI numbers. Then come a 1,
// the two ConstantArityBits values, and the last FRI number. Last come the preprocessed-column
// count (5) and each column index.
TEST(StarkConfig, ObserveAbsorbsTheDocumentedSequence) {
    const config::StarkConfig cfg{120, 3, trovek::fri::FriConfig{1, 5, 18, ConstantArityBits{4, 7}, 102},
                                  {11, 45, 67, 95, 1193}};
    Challenger a, b;
    cfg.observe(a);
    for (std::uint64_t e : {120, 3, 1, 5, 18, 1, 4, 7, 102, 5, 11, 45, 67, 95, 1193}) b.observe_element(F(e));
    EXPECT_EQ(a.get_n_challenges(4), b.get_n_challenges(4));

    // With no preprocessed columns the count 0 is still absorbed, so the transcript ends in a 0
    // rather than skipping the field.
    config::StarkConfig empty = cfg;
    empty.preprocessed_columns.clear();
    Challenger c, d;
    empty.observe(c);
    for (std::uint64_t e : {120, 3, 1, 5, 18, 1, 4, 7, 102, 0}) d.observe_element(F(e));
    EXPECT_EQ(c.get_challenge(), d.get_challenge());

    auto hiding_config = cfg;
    // At degree_bits 16, ConstantArityBits{4, 7} produces three 4-bit reductions, and the proof is
    // not hiding.
    EXPECT_FALSE(hiding_config.fri_params(16).hiding);
    EXPECT_EQ(hiding_config.fri_params(16).reduction_arity_bits, (std::vector<std::uint64_t>{4, 4, 4}));
}

// Batch 0 holds the zeta openings: local values, then aux values, then quotient values. Batch 1
// holds the next-row openings: next values, then aux next values.
TEST(StarkOpeningSet, FriOpeningBatches) {
    proof::StarkOpeningSet s;
    s.local_values = {QuadraticExtension(F(1))};
    s.next_values = {QuadraticExtension(F(2))};
    s.quotient_values = std::vector<QuadraticExtension>{QuadraticExtension(F(3)), QuadraticExtension(F(4))};
    auto o = s.to_fri_openings();
    ASSERT_EQ(o.batches.size(), 2u);
    // One local value plus two quotient values.
    EXPECT_EQ(o.batches[0].values.size(), 3u);
    EXPECT_EQ(o.batches[1].values, s.next_values);
    s.aux_values = std::vector<QuadraticExtension>{QuadraticExtension(F(5))};
    s.aux_next_values = std::vector<QuadraticExtension>{QuadraticExtension(F(6))};
    o = s.to_fri_openings();
    // Aux values sit directly after the local values, before the quotient values, and aux next
    // values sit directly after the next values.
    EXPECT_EQ(o.batches[0].values[1], QuadraticExtension(F(5)));
    EXPECT_EQ(o.batches[1].values[1], QuadraticExtension(F(6)));
}

// Each call gets a fresh timing tree and the fixed kDigest. The trace pre-check runs unless check
// is false.
template <class S>
platform::Result<prover::ProofAndZeta<C>> prove(const S& stark, const config::StarkConfig& cfg,
                                                std::vector<PolynomialValues<F>> trace,
                                                const std::array<F, S::PUBLIC_INPUTS>& pis, bool check = true) {
    trovek::util::timing::TimingTree timing;
    return prover::prove_and_get_zeta<C>(stark, cfg, std::move(trace), pis, timing, kDigest, options(check));
}

// FibonacciStark::trace returns exactly three public inputs, matching PUBLIC_INPUTS.
std::array<F, 3> as_array(const std::vector<F>& v) { return {v[0], v[1], v[2]}; }

TEST(StarkProver, FibonacciRoundTripAndZeta) {
    // Runs with blowup factors 2 and 4.
    for (std::size_t rate_bits : {1, 2}) {
        const auto cfg = small_config({FibonacciStark::PREPROCESSED_COLUMN}, rate_bits);
        const std::size_t bits = 5;
        auto [trace, pis] = FibonacciStark::trace(bits, F(1), F(1));
        const std::vector<PolynomialValues<F>> pre = {trace[FibonacciStark::PREPROCESSED_COLUMN]};
        const auto result = prove(FibonacciStark{}, cfg, trace, as_array(pis));
        ASSERT_TRUE(result.has_value()) << result.error().message();
        const auto& [proof, zeta] = *result;
        // Fibonacci declares no lookups, so no auxiliary commitment is made.
        EXPECT_FALSE(proof.proof.aux_cap.has_value());
        // 4 values over 2 challenges means a quotient degree factor of 2 for these degree-3
        // constraints.
        EXPECT_EQ(proof.proof.openings.quotient_values->size(), 4u);
        const auto verified = vindra::testing::verify_stark_proof<C>(FibonacciStark{}, cfg, proof, kDigest, bits, pre);
        ASSERT_TRUE(verified.has_value()) << verified.error().message();
        // Equal zeta shows that the verifier's transcript replay matches the prover's step for
        // step.
        EXPECT_EQ(*verified, zeta);

        // A changed public input or digest is rejected.
        auto tampered = proof;
        // Index 2 is x1 on the last row. Changing it alters the absorbed public inputs and breaks
        // the last-row constraint.
        tampered.public_inputs[2] += F::one();
        EXPECT_FALSE(vindra::testing::verify_stark_proof<C>(FibonacciStark{}, cfg, tampered, kDigest, bits, pre));
        const std::array<F, 4> other_digest = {F(1), F(2), F(3), F(4)};
        EXPECT_FALSE(vindra::testing::verify_stark_proof<C>(FibonacciStark{}, cfg, proof, other_digest, bits, pre));
    }
}

TEST(StarkProver, RangeCheckRoundTripAcrossSizes) {
    const auto cfg = small_config({});
    // Sizes from 16 to 1024 rows, each seeded with its own bit count.
    for (std::size_t bits : {4, 7, 10}) {
        const auto result = prove(RangeCheckStark{}, cfg, RangeCheckStark::trace(bits, bits), {});
        ASSERT_TRUE(result.has_value()) << result.error().message();
        const auto& [proof, zeta] = *result;
        ASSERT_TRUE(proof.proof.aux_cap.has_value());
        // The one lookup needs 3 helper columns per challenge, times the 2 challenges.
        EXPECT_EQ(proof.proof.openings.aux_values->size(), 2u * 3);
        const auto verified = vindra::testing::verify_stark_proof<C>(RangeCheckStark{}, cfg, proof, kDigest, bits, {});
        ASSERT_TRUE(verified.has_value()) << bits << ": " << verified.error().message();
        EXPECT_EQ(*verified, zeta);
    }
}

// Two independent proofs of the same trace must agree on all three caps, on zeta and on the
// openings.
TEST(StarkProver, SameInputsGiveSameCommitmentsAndZeta) {
    const auto cfg = small_config({});
    const auto a = prove(RangeCheckStark{}, cfg, RangeCheckStark::trace(5, 3), {});
    const auto b = prove(RangeCheckStark{}, cfg, RangeCheckStark::trace(5, 3), {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->first.proof.trace_cap, b->first.proof.trace_cap);
    EXPECT_EQ(a->first.proof.aux_cap, b->first.proof.aux_cap);
    EXPECT_EQ(a->first.proof.quotient_cap, b->first.proof.quotient_cap);
    EXPECT_EQ(a->second, b->second);
    EXPECT_EQ(a->first.proof.openings.local_values, b->first.proof.openings.local_values);
}

TEST(StarkProver, InputErrors) {
    const auto cfg = small_config({});
    auto trace = RangeCheckStark::trace(4, 1);
    auto narrow = trace;
    // Drops the sixth column, so the prover rejects the trace before any commitment.
    narrow.pop_back();
    const auto r = prove(RangeCheckStark{}, cfg, narrow, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Trace poly values length mismatch");

    trovek::util::timing::TimingTree timing;
    const std::vector<F> three = {F(1), F(2), F(3)};
    // A digest list of three elements fails before proving, because only 0 or 4 elements are
    // allowed.
    const auto d = prover::prove_and_get_zeta_with_digest_list<C>(RangeCheckStark{}, cfg, trace, {}, timing, three);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), "preprocessed_digest must be empty or exactly 4 elements");
    // An empty digest is accepted and not observed.
    const auto e = prover::prove_and_get_zeta_with_digest_list<C>(RangeCheckStark{}, cfg, trace, {}, timing, {},
                                                                   options(true));
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(vindra::testing::verify_stark_proof<C>(RangeCheckStark{}, cfg, e->first, {}, 4, {}).has_value());

    // Version-1 form: a wrong public-input count passes the transcript start
    // and stops at the first evaluation frame.
    const std::vector<F> four_inputs = {F(1), F(2), F(3), F(4)};
    auto [fib, fib_pis] = FibonacciStark::trace(4, F(1), F(1));
    // The pre-check is off, so the panic comes from building the first constraint frame: 4 inputs
    // given against PUBLIC_INPUTS 3.
    platform::testing::expect_panic(
        [&] {
            (void)prover::prove_and_get_zeta_with_digest_list<C>(FibonacciStark{}, cfg, fib, four_inputs, timing,
                                                                 kDigest, options(false));
        },
        "assertion `left == right` failed\n  left: 4\n right: 3");

    // With rate_bits 0 the blowup is 1, so degree 3 exceeds 1 + 1 and the prover panics instead of
    // returning an error.
    platform::testing::expect_panic([&] { (void)prove(RangeCheckStark{}, small_config({}, 0), trace, {}); },
                                    "The degree of the Stark constraints must be <= blowup_factor + 1");
}

TEST(StarkProver, ScopesAndShapeFailures) {
    // A STARK without lookups still opens the helper-column scope.
    const auto cfg = small_config({});
    auto [trace, pis] = FibonacciStark::trace(4, F(1), F(1));
    trovek::util::timing::TimingTree timing;
    ASSERT_TRUE(prover::prove_and_get_zeta<C>(FibonacciStark{}, cfg, trace, as_array(pis), timing, kDigest,
                                              options(true)));
    std::vector<std::string> names;
    for (const auto& c : timing.children()) names.push_back(c.name());
    // The six top-level scopes must appear in exactly this order.
    EXPECT_EQ(names, (std::vector<std::string>{"compute trace commitment", "compute lookup helper columns",
                                                "compute quotient polys", "split quotient polys",
                                                "compute quotient commitment", "compute openings proof"}));

    auto too_deep = cfg;
    // A fixed schedule totalling 6 reduction bits on a trace with degree_bits 4 is refused as too
    // deep.
    too_deep.fri_config.reduction_strategy = trovek::fri::reduction_strategies::Fixed{{2, 2, 2}};
    platform::testing::expect_panic([&] { (void)prove(FibonacciStark{}, too_deep, trace, as_array(pis)); },
                                    "FRI total reduction arity is too large.");

    // The three local values do not match FibonacciStark's four columns; the panic reports left 3,
    // right 4.
    const std::vector<F> short_row(3);
    platform::testing::expect_panic(
        [&] { (void)stark::Frame<FibonacciStark, F, F>::from_values(short_row, short_row, short_row); },
        "assertion `left == right` failed\n  left: 3\n right: 4");
}

// Bad traces: the pre-check names each one; without it, the prover still
// returns a proof, which the verifier rejects.
TEST(StarkProver, BadTracesAreCaughtByThePreCheckOrTheVerifier) {
    // fibonacci selects which STARK and trace to use. corrupt edits the trace in place. message is
    // the exact pre-check error expected when checking is on.
    struct Case {
        const char* name;
        bool fibonacci;
        std::function<void(std::vector<PolynomialValues<F>>&)> corrupt;
        const char* message;
    };
    // Column 3 is p, so row 5 breaks constraint 7 (the product). Setting i on row 6 to 9 first
    // breaks the transition from row 5 (9 - 5 - 1 != 0), constraint 6. 100 in v3 (looking column
    // 2) lies outside the table 0..15. Raising m at row 4 unbalances table value 4 by one.
    const Case cases[] = {
        {"broken constraint", true, [](auto& t) { t[3].values[5] += F::one(); },
         "Trace violates constraint 7 on row 5"},
        {"changed preprocessed value", true, [](auto& t) { t[2].values[6] = F(9); },
         "Trace violates constraint 6 on row 5"},
        {"value missing from the table", false, [](auto& t) { t[5].values[2] = F(100); },
         "Lookup 0: value 100 of looking column 2 on row 2 is not in the table"},
        {"multiplicity off by one", false, [](auto& t) { t[2].values[4] += F::one(); },
         "Lookup 0 is unbalanced: table value 4 has multiplicity off by 1"},
    };
    // 16 rows, so every corrupted row index used in the cases is in range.
    const std::size_t bits = 4;
    for (const auto& c : cases) {
        for (bool check : {true, false}) {
            if (c.fibonacci) {
                const auto cfg = small_config({FibonacciStark::PREPROCESSED_COLUMN});
                auto [trace, pis] = FibonacciStark::trace(bits, F(1), F(2));
                // The expected preprocessed column is copied before corruption, so the verifier
                // compares against the true row indices.
                const std::vector<PolynomialValues<F>> pre = {trace[FibonacciStark::PREPROCESSED_COLUMN]};
                c.corrupt(trace);
                const auto r = prove(FibonacciStark{}, cfg, trace, as_array(pis), check);
                if (check) {
                    ASSERT_FALSE(r.has_value()) << c.name;
                    EXPECT_EQ(r.error().message(), c.message) << c.name;
                } else {
                    ASSERT_TRUE(r.has_value()) << c.name;
                    // Without the pre-check, the prover builds a proof from the bad trace and only
                    // the verifier rejects it.
                    EXPECT_FALSE(vindra::testing::verify_stark_proof<C>(FibonacciStark{}, cfg, r->first, kDigest,
                                                                        bits, pre))
                        << c.name;
                }
            } else {
                const auto cfg = small_config({});
                auto trace = RangeCheckStark::trace(bits, 9);
                c.corrupt(trace);
                const auto r = prove(RangeCheckStark{}, cfg, trace, {}, check);
                if (check) {
                    ASSERT_FALSE(r.has_value()) << c.name;
                    EXPECT_EQ(r.error().message(), c.message) << c.name;
                } else {
                    ASSERT_TRUE(r.has_value()) << c.name;
                    EXPECT_FALSE(
                        vindra::testing::verify_stark_proof<C>(RangeCheckStark{}, cfg, r->first, kDigest, bits, {}))
                        << c.name;
                }
            }
        }
    }
}

// A preprocessed column that is consistent with the rest of the trace but not
// the one the verifier expects is caught only by the verifier's recomputation.
TEST(StarkProver, VerifierRecomputesPreprocessedColumns) {
    const auto cfg = small_config({FibonacciStark::PREPROCESSED_COLUMN});
    const std::size_t bits = 4;
    auto [trace, pis] = FibonacciStark::trace(bits, F(1), F(2));
    std::vector<PolynomialValues<F>> expected = {trace[FibonacciStark::PREPROCESSED_COLUMN]};
    // Only the verifier's expected copy changes. The trace stays valid, so proving succeeds and
    // the mismatch appears only at verification.
    expected[0].values[3] += F::one();
    const auto r = prove(FibonacciStark{}, cfg, trace, as_array(pis));
    ASSERT_TRUE(r.has_value());
    const auto v = vindra::testing::verify_stark_proof<C>(FibonacciStark{}, cfg, r->first, kDigest, bits, expected);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().message(), "Preprocessed column openings do not match");
}

}  // namespace
