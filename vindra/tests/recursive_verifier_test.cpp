// The in-circuit STARK verifier against the native prover: a native proof
// of a toy STARK (with and without lookups), written into the targets of a
// circuit that verifies it, satisfies every constraint of the circuit; the
// in-circuit zeta equals the prover's; tampered proofs, a wrong degree and
// wrong preprocessed values leave the circuit unsatisfiable.
#include "vindra/recursive_verifier.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_check.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/plonk/verifier.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"
#include "vindra/prover.hpp"
#include "vindra/tests/circuit_verifier_fixture.hpp"
#include "vindra/tests/challenge_agreement.hpp"
#include "vindra/tests/stark_verifier.hpp"
#include "vindra/tests/toy_starks.hpp"

namespace {

using namespace vindra;
using vindra::testing::CircuitVerifier;
using vindra::testing::FibonacciStark;
using vindra::testing::RangeCheckStark;
using trovek::field::QuadraticExtension;
using trovek::plonk::circuit_check::check_circuit;
using trovek::recursion::testing::value_of;
using F = trovek::field::GoldilocksField;

TEST(StarkProofTargets, AllocationFollowsTheProofShape) {
    const auto cfg = vindra::testing::circuit_test_config({});
    trovek::plonk::circuit_builder::CircuitBuilder builder(vindra::testing::circuit_config());
    // Allocates proof targets for degree bits 6, with a config that has no preprocessed columns.
    const auto t = recursive_verifier::add_virtual_stark_proof_with_pis(builder, RangeCheckStark{}, cfg, 6, 0);
    EXPECT_EQ(t.public_inputs.size(), 0u);
    ASSERT_TRUE(t.proof.aux_cap.has_value());
    EXPECT_EQ(t.proof.aux_cap->hashes.size(), 1u << cfg.fri_config.cap_height);
    EXPECT_EQ(t.proof.openings.local_values.size(), RangeCheckStark::COLUMNS);
    // Per challenge there are three auxiliary openings and two quotient openings. The three are
    // the two helper columns plus the running sum of the single lookup at degree 3, matching the
    // lookup tests.
    EXPECT_EQ(t.proof.openings.aux_values->size(), 3u * cfg.num_challenges);
    EXPECT_EQ(t.proof.openings.quotient_values->size(), 2u * cfg.num_challenges);
    // The aux cap is made first, the trace cap after the quotient cap.
    EXPECT_LT(t.proof.aux_cap->hashes[0].elements[0].index(), t.proof.quotient_cap->hashes[0].elements[0].index());
    EXPECT_LT(t.proof.quotient_cap->hashes[0].elements[0].index(), t.proof.trace_cap.hashes[0].elements[0].index());
    // The degree recovered from the proof targets alone matches the degree they were allocated
    // for.
    EXPECT_EQ(recursive_verifier::detail::supported_degree_bits(t.proof, cfg), 6u);

    const auto fib = recursive_verifier::add_virtual_stark_proof_with_pis(builder, FibonacciStark{}, cfg, 5, 0);
    EXPECT_FALSE(fib.proof.aux_cap.has_value());
    EXPECT_FALSE(fib.proof.openings.aux_values.has_value());
    EXPECT_EQ(fib.public_inputs.size(), FibonacciStark::PUBLIC_INPUTS);
    // Without an auxiliary commitment each query opens two initial trees.
    EXPECT_EQ(fib.proof.opening_proof.query_round_proofs[0].initial_trees_proof.evals_proofs.size(), 2u);
    EXPECT_EQ(recursive_verifier::detail::supported_degree_bits(fib.proof, cfg), 5u);
}

// These are the default prove options with only deterministic proof-of-work switched on.
prover::ProveOptions deterministic() {
    prover::ProveOptions o;
    o.fri.deterministic_pow = true;
    return o;
}

// Returns the proof together with the zeta the prover drew, which the circuit tests compare with
// the in-circuit value.
template <class S>
prover::ProofAndZeta<trovek::plonk::config::PoseidonGoldilocksConfig> prove(
    const S& stark, const config::StarkConfig& cfg, std::vector<trovek::field::PolynomialValues<F>> trace,
    const std::array<F, S::PUBLIC_INPUTS>& pis) {
    trovek::util::timing::TimingTree timing;
    auto r = prover::prove_and_get_zeta<trovek::plonk::config::PoseidonGoldilocksConfig>(
        stark, cfg, std::move(trace), pis, timing, vindra::testing::kDigest, deterministic());
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return std::move(*r);
}

// One native proof per toy STARK, shared by the tests below.
struct FibonacciCase {
    // The trace has 2^5 = 32 rows, and the verifier circuit is built for this degree.
    static constexpr std::size_t kBits = 5;
    config::StarkConfig cfg = vindra::testing::circuit_test_config({FibonacciStark::PREPROCESSED_COLUMN});
    std::vector<trovek::field::PolynomialValues<F>> preprocessed;
    prover::ProofAndZeta<trovek::plonk::config::PoseidonGoldilocksConfig> proof;
    FibonacciCase() {
        auto [trace, pis] = FibonacciStark::trace(kBits, F(1), F(2));
        // This is the verifier's own copy of the preprocessed column, taken from the honest trace.
        // The circuit receives these values separately from the proof.
        preprocessed = {trace[FibonacciStark::PREPROCESSED_COLUMN]};
        proof = prove(FibonacciStark{}, cfg, trace, {pis[0], pis[1], pis[2]});
    }
};
struct RangeCheckCase {
    // The trace has 2^6 = 64 rows.
    static constexpr std::size_t kBits = 6;
    config::StarkConfig cfg = vindra::testing::circuit_test_config({});
    // cfg is declared above proof, so it is initialised first and is ready when the proof is
    // built. Reordering these members would prove with an uninitialised config.
    prover::ProofAndZeta<trovek::plonk::config::PoseidonGoldilocksConfig> proof =
        prove(RangeCheckStark{}, cfg, RangeCheckStark::trace(kBits, 3), {});
};

template <class S, class Case>
platform::Result<trovek::plonk::circuit_check::CheckedCircuit> check(
    const Case& c, const vindra::testing::StarkProofP& p, std::size_t degree_bits, QuadraticExtension zeta,
    trovek::iop::ext_target::ExtensionTarget* zeta_target = nullptr) {
    // The circuit is always built for the case's degree, while degree_bits is what gets written
    // into the witness, so a mismatch between the two can be tested.
    CircuitVerifier<S> circuit(S{}, c.cfg, Case::kBits);
    std::span<const trovek::field::PolynomialValues<F>> pre;
    // Only cases that carry preprocessed values pass them; for RangeCheckCase the span stays
    // empty.
    if constexpr (requires { c.preprocessed; }) pre = c.preprocessed;
    auto inputs = circuit.inputs(p, degree_bits, zeta, pre);
    // A proof that cannot be written into the targets comes back as an error. The tamper test
    // counts that as a failed check as well.
    if (!inputs) return std::unexpected(inputs.error());
    // zeta is copied out before the builder is moved into the check.
    if (zeta_target != nullptr) *zeta_target = circuit.zeta;
    return check_circuit(std::move(circuit.builder), std::move(*inputs));
}

TEST(StarkVerifierCircuit, NativeProofsSatisfyTheCircuitAndZetaAgrees) {
    {
        SCOPED_TRACE("without lookups, with a preprocessed column");
        const FibonacciCase c;
        trovek::iop::ext_target::ExtensionTarget zeta;
        const auto checked = check<FibonacciStark>(c, c.proof.first, c.kBits, c.proof.second, &zeta);
        ASSERT_TRUE(checked.has_value()) << checked.error().message();
        // Reads the in-circuit zeta from the solved witness and compares it with the prover's.
        EXPECT_EQ(value_of(*checked, zeta), c.proof.second);
    }
    {
        SCOPED_TRACE("with lookups");
        const RangeCheckCase c;
        trovek::iop::ext_target::ExtensionTarget zeta;
        const auto checked = check<RangeCheckStark>(c, c.proof.first, c.kBits, c.proof.second, &zeta);
        ASSERT_TRUE(checked.has_value()) << checked.error().message();
        EXPECT_EQ(value_of(*checked, zeta), c.proof.second);
    }
}

// The challenges drawn by the in-circuit transcript, read out of the
// witness, equal those of the native test verifier's replay (which equal the
// prover's: the test verifier accepts the proof with the prover's zeta).
TEST(StarkVerifierCircuit, TranscriptAgreesWithTheNativeReplay) {
    const RangeCheckCase c;
    const auto& proof = c.proof.first;
    // The native verifier fills this with the challenges it draws during its replay.
    vindra::testing::NativeChallenges native;
    const auto verified = vindra::testing::verify_stark_proof<trovek::plonk::config::PoseidonGoldilocksConfig>(
        RangeCheckStark{}, c.cfg, proof, vindra::testing::kDigest, c.kBits, {}, &native);
    ASSERT_TRUE(verified.has_value()) << verified.error().message();
    ASSERT_EQ(native.zeta, c.proof.second);

    trovek::plonk::circuit_builder::CircuitBuilder builder(vindra::testing::circuit_config());
    const auto t = recursive_verifier::add_virtual_stark_proof_with_pis(builder, RangeCheckStark{}, c.cfg, c.kBits, 0);
    // Four digest targets, later set to the same digest the prover used.
    const std::vector<trovek::iop::target::Target> digest = builder.add_virtual_targets(4);
    get_challenges::RecursiveChallenger challenger(builder);
    // Public inputs are observed first, because every later challenge depends on what the
    // transcript has absorbed before it.
    challenger.observe_elements(t.public_inputs);
    const auto& fp = t.proof.opening_proof;
    const auto ch = get_challenges::get_challenges_target(
        builder, RangeCheckStark{}, t.public_inputs, challenger, std::nullopt, t.proof.trace_cap, digest,
        t.proof.aux_cap, t.proof.quotient_cap, t.proof.openings, fp.commit_phase_merkle_caps, fp.final_poly,
        fp.pow_witness, c.kBits, t.proof.degree_bits, c.cfg);
    trovek::iop::witness::PartialWitness w;
    // Writes the native proof into the proof targets for degree bits kBits.
    ASSERT_TRUE(recursive_verifier::set_stark_proof_with_pis_target(w, t, proof, c.kBits).has_value());
    for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(w.set_target(digest[i], vindra::testing::kDigest[i]).has_value());
    const auto checked = check_circuit(std::move(builder), std::move(w));
    ASSERT_TRUE(checked.has_value()) << checked.error().message();

    // Compares every challenge drawn in the solved witness with the native replay. The FRI
    // parameters for this degree supply the LDE size.
    vindra::testing::expect_challenges_agree(*checked, ch, native, c.cfg.fri_params(c.kBits).lde_bits());
    EXPECT_EQ(value_of(*checked, ch.fri_challenges.fri_pow_response), native.fri.fri_pow_response);
}

// Every tampering of a valid proof, of its degree or of the verifier's own
// preprocessed values leaves the circuit without a satisfying witness.
TEST(StarkVerifierCircuit, TamperedProofsAreNeverAccepted) {
    using Proof = vindra::testing::StarkProofP;
    const QuadraticExtension one = QuadraticExtension::one();
    struct Tamper {
        const char* name;
        std::function<void(Proof&)> change;
        std::size_t degree_offset = 0;  // the degree bits written into the witness, below the real ones
    };
    // Each entry changes one element of a fresh copy of the proof. The degree entry leaves the
    // proof intact and writes kBits - 1 instead.
    const std::vector<Tamper> tampers = {
        {"trace opening at zeta", [&](Proof& p) { p.proof.openings.local_values[0] += one; }},
        {"trace opening at g zeta", [&](Proof& p) { p.proof.openings.next_values[4] += one; }},
        {"auxiliary opening", [&](Proof& p) { (*p.proof.openings.aux_values)[1] += one; }},
        {"auxiliary next opening", [&](Proof& p) { (*p.proof.openings.aux_next_values)[2] += one; }},
        {"quotient opening", [&](Proof& p) { (*p.proof.openings.quotient_values)[3] += one; }},
        {"trace cap", [&](Proof& p) { p.proof.trace_cap.hashes[1].elements[0] += F::one(); }},
        {"auxiliary cap", [&](Proof& p) { p.proof.aux_cap->hashes[0].elements[2] += F::one(); }},
        {"final polynomial", [&](Proof& p) { p.proof.opening_proof.final_poly.coeffs[0] += one; }},
        {"degree bits", [](Proof&) {}, 1},
    };
    const RangeCheckCase c;
    for (const auto& t : tampers) {
        SCOPED_TRACE(t.name);
        // A fresh copy per tamper, so changes never accumulate.
        Proof p = c.proof.first;
        t.change(p);
        const auto checked = check<RangeCheckStark>(c, p, c.kBits - t.degree_offset, c.proof.second);
        // Either the inputs fail to be written or the check finds no satisfying witness; both
        // count as the proof not being accepted.
        EXPECT_FALSE(checked.has_value());
    }

    const FibonacciCase f;
    {
        SCOPED_TRACE("public input");
        Proof p = f.proof.first;
        // Changes the third public input.
        p.public_inputs[2] += F::one();
        EXPECT_FALSE(check<FibonacciStark>(f, p, f.kBits, f.proof.second).has_value());
    }
    {
        SCOPED_TRACE("preprocessed column of the verifier");
        // The case is copied so that f keeps the honest preprocessed column. The proof stays valid
        // while only the verifier's values change.
        FibonacciCase other = f;
        other.preprocessed[0].values[3] += F::one();
        EXPECT_FALSE(check<FibonacciStark>(other, f.proof.first, f.kBits, f.proof.second).has_value());
    }
}

// The circuit that accepts the witness also proves: a real PLONK proof of the
// verifier circuit of a toy STARK verifies natively. Rebuilding the circuit
// gives the same verifier data (it is rebuilt on demand, never stored).
TEST(StarkVerifierCircuit, VerifierCircuitProves) {
    using P = trovek::plonk::config::PoseidonGoldilocksConfig;
    const FibonacciCase c;
    CircuitVerifier<FibonacciStark> circuit(FibonacciStark{}, c.cfg, c.kBits);
    // Writes the witness for the honest proof, then builds the circuit into prover and verifier
    // data.
    auto inputs = circuit.inputs(c.proof.first, c.kBits, c.proof.second, c.preprocessed);
    ASSERT_TRUE(inputs.has_value()) << inputs.error().message();
    auto data = trovek::plonk::build::build<P>(std::move(circuit.builder));
    trovek::util::timing::TimingTree timing;
    // A real proof is produced from the full witness.
    auto proof = trovek::plonk::prover::prove_maybe_warmup<P>(data.prover_only, data.common, std::move(*inputs), timing);
    ASSERT_TRUE(proof.has_value()) << proof.error().message();
    const auto verified = trovek::plonk::verifier::verify_proof<P>(*proof, data.verifier_only, data.common);
    EXPECT_TRUE(verified.has_value()) << verified.error().message();

    // A fresh CircuitVerifier with the same stark, config and degree, built without any inputs.
    const auto rebuilt =
        trovek::plonk::build::build<P>(CircuitVerifier<FibonacciStark>(FibonacciStark{}, c.cfg, c.kBits).builder);
    // Equal verifier data shows that the circuit's construction depends only on these parameters,
    // not on the witness.
    EXPECT_EQ(rebuilt.verifier_only, data.verifier_only);
}

}  // namespace
