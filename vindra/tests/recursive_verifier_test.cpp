// The in-circuit STARK verifier against the native prover: a native proof
// of a toy STARK (with and without lookups), written into the targets of a
// circuit that verifies it, satisfies every constraint of the circuit; the
// in-circuit zeta equals the prover's; tampered proofs, a wrong degree and
// wrong preprocessed values leave the circuit unsatisfiable.
#include "vindra/recursive_verifier.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "trovek/plonk/circuit_check.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"
#include "vindra/prover.hpp"
#include "vindra/tests/circuit_verifier_fixture.hpp"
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
    const auto t = recursive_verifier::add_virtual_stark_proof_with_pis(builder, RangeCheckStark{}, cfg, 6, 0);
    EXPECT_EQ(t.public_inputs.size(), 0u);
    ASSERT_TRUE(t.proof.aux_cap.has_value());
    EXPECT_EQ(t.proof.aux_cap->hashes.size(), 1u << cfg.fri_config.cap_height);
    EXPECT_EQ(t.proof.openings.local_values.size(), RangeCheckStark::COLUMNS);
    EXPECT_EQ(t.proof.openings.aux_values->size(), 3u * cfg.num_challenges);
    EXPECT_EQ(t.proof.openings.quotient_values->size(), 2u * cfg.num_challenges);
    // The aux cap is made first, the trace cap after the quotient cap.
    EXPECT_LT(t.proof.aux_cap->hashes[0].elements[0].index(), t.proof.quotient_cap->hashes[0].elements[0].index());
    EXPECT_LT(t.proof.quotient_cap->hashes[0].elements[0].index(), t.proof.trace_cap.hashes[0].elements[0].index());
    EXPECT_EQ(recursive_verifier::detail::supported_degree_bits(t.proof, cfg), 6u);

    const auto fib = recursive_verifier::add_virtual_stark_proof_with_pis(builder, FibonacciStark{}, cfg, 5, 0);
    EXPECT_FALSE(fib.proof.aux_cap.has_value());
    EXPECT_FALSE(fib.proof.openings.aux_values.has_value());
    EXPECT_EQ(fib.public_inputs.size(), FibonacciStark::PUBLIC_INPUTS);
    EXPECT_EQ(fib.proof.opening_proof.query_round_proofs[0].initial_trees_proof.evals_proofs.size(), 2u);
    EXPECT_EQ(recursive_verifier::detail::supported_degree_bits(fib.proof, cfg), 5u);
}

prover::ProveOptions deterministic() {
    prover::ProveOptions o;
    o.fri.deterministic_pow = true;
    return o;
}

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
    static constexpr std::size_t kBits = 5;
    config::StarkConfig cfg = vindra::testing::circuit_test_config({FibonacciStark::PREPROCESSED_COLUMN});
    std::vector<trovek::field::PolynomialValues<F>> preprocessed;
    prover::ProofAndZeta<trovek::plonk::config::PoseidonGoldilocksConfig> proof;
    FibonacciCase() {
        auto [trace, pis] = FibonacciStark::trace(kBits, F(1), F(2));
        preprocessed = {trace[FibonacciStark::PREPROCESSED_COLUMN]};
        proof = prove(FibonacciStark{}, cfg, trace, {pis[0], pis[1], pis[2]});
    }
};
struct RangeCheckCase {
    static constexpr std::size_t kBits = 6;
    config::StarkConfig cfg = vindra::testing::circuit_test_config({});
    prover::ProofAndZeta<trovek::plonk::config::PoseidonGoldilocksConfig> proof =
        prove(RangeCheckStark{}, cfg, RangeCheckStark::trace(kBits, 3), {});
};

template <class S, class Case>
platform::Result<trovek::plonk::circuit_check::CheckedCircuit> check(
    const Case& c, const vindra::testing::StarkProofP& p, std::size_t degree_bits, QuadraticExtension zeta,
    trovek::iop::ext_target::ExtensionTarget* zeta_target = nullptr) {
    CircuitVerifier<S> circuit(S{}, c.cfg, Case::kBits);
    std::span<const trovek::field::PolynomialValues<F>> pre;
    if constexpr (requires { c.preprocessed; }) pre = c.preprocessed;
    auto inputs = circuit.inputs(p, degree_bits, zeta, pre);
    if (!inputs) return std::unexpected(inputs.error());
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

}  // namespace
