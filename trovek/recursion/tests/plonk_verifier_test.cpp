// The in-circuit PLONK verifier against the native prover: a proof of a
// small circuit (Poseidon configuration, shape of recursion circuit 1),
// written into an outer circuit that verifies it, satisfies every
// constraint of the outer circuit, and the challenges read out of its
// witness equal those of the native transcript. Tampered inner proofs leave
// the outer circuit unsatisfiable or are refused by the setter.
#include <gtest/gtest.h>

#include <functional>

#include "trovek/plonk/circuit_check.hpp"
#include "trovek/plonk/tests/proving_fixture.hpp"
#include "trovek/recursion/plonk_verifier.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"

namespace {

using namespace trovek;
using namespace trovek::recursion;
using field::GoldilocksField;
using field::QuadraticExtension;
using iop::witness::PartialWitness;
using recursion::testing::value_of;
using plonk::circuit_data::CircuitConfig;
using plonk::config::PoseidonGoldilocksConfig;
using C = PoseidonGoldilocksConfig;
using InnerProof = plonk::proof::ProofWithPublicInputs<C>;

// Keeps the built inner circuit beside its proof, since both the challenge replay and the outer
// setter take the circuit data as well as the proof.
struct Inner {
    plonk::circuit_data::CircuitData<C> data;
    InnerProof proof;
};

// Builds the toy circuit of the given shape (the seed goes to the toy builder) in the fast
// circuit-1 configuration and proves it natively with the Poseidon configuration.
Inner prove_inner(plonk::testing::Shape shape, std::uint64_t seed) {
    auto toy = plonk::testing::toy_circuit(plonk::testing::fast(CircuitConfig::recursion_circuit_1()), shape, seed);
    auto data = plonk::build::build<C>(std::move(toy.builder));
    util::timing::TimingTree timing;
    auto proof = plonk::prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(toy.inputs), timing);
    EXPECT_TRUE(proof.has_value()) << proof.error().message();
    return {std::move(data), std::move(*proof)};
}

// Each call builds a fresh verifying circuit for the given inner common data, so every check can
// move its builder away without touching the others.
recursion::testing::Verifying outer_for(const plonk::circuit_data::CommonCircuitData& inner) {
    return {inner, plonk::testing::fast(CircuitConfig::recursion_circuit_1())};
}

TEST(PlonkVerifierCircuit, InnerProofSatisfiesTheOuterCircuitAndChallengesAgree) {
    for (const auto shape : {plonk::testing::Shape::Arithmetic, plonk::testing::Shape::WithHashAndRandomAccess}) {
        const Inner inner = prove_inner(shape, 3);
        // The replay gives the checked outer witness, the challenge targets of the in-circuit
        // verifier and the challenges of the native transcript; value_of reads a target's value
        // out of that witness.
        auto replay = recursion::testing::replay_challenges(outer_for(inner.data.common), inner.data, inner.proof);
        ASSERT_TRUE(replay.has_value()) << replay.error().message();
        const auto& [checked, ch, native] = *replay;
        EXPECT_EQ(value_of(checked, ch.plonk_zeta), native.plonk_zeta);
        // Betas and gammas are read with the same index as the alphas, so this loop counts on both
        // sides holding at least as many of each as the native side has alphas.
        for (std::size_t i = 0; i < native.plonk_alphas.size(); ++i) {
            EXPECT_EQ(value_of(checked, ch.plonk_alphas[i]), native.plonk_alphas[i]);
            EXPECT_EQ(value_of(checked, ch.plonk_betas[i]), native.plonk_betas[i]);
            EXPECT_EQ(value_of(checked, ch.plonk_gammas[i]), native.plonk_gammas[i]);
        }
        const auto& fc = ch.fri_challenges;
        EXPECT_EQ(value_of(checked, fc.fri_alpha), native.fri_challenges.fri_alpha);
        ASSERT_EQ(fc.fri_betas.size(), native.fri_challenges.fri_betas.size());
        for (std::size_t i = 0; i < fc.fri_betas.size(); ++i) {
            EXPECT_EQ(value_of(checked, fc.fri_betas[i]), native.fri_challenges.fri_betas[i]);
        }
        // The in-circuit query index is a whole field element, while the native index is already
        // cut to the low lde_bits bits, so only those bits are compared: with lde_bits 5 the mask
        // is 31, and a value of 100 compares as 100 & 31 = 4.
        const std::uint64_t mask = (std::uint64_t{1} << inner.data.common.fri_params.lde_bits()) - 1;
        ASSERT_EQ(fc.fri_query_indices.size(), native.fri_challenges.fri_query_indices.size());
        for (std::size_t i = 0; i < fc.fri_query_indices.size(); ++i) {
            EXPECT_EQ(value_of(checked, fc.fri_query_indices[i]).canonical() & mask,
                      native.fri_challenges.fri_query_indices[i]);
        }
    }
}

TEST(PlonkVerifierCircuit, TamperedInnerProofsNeverSatisfyTheOuterCircuit) {
    const Inner inner = prove_inner(plonk::testing::Shape::Arithmetic, 4);
    const Inner other = prove_inner(plonk::testing::Shape::WithHashAndRandomAccess, 5);
    const GoldilocksField one = GoldilocksField::one();
    // Each tamper changes one part of a copy of the honest proof; the names also pick out the one
    // case that the setter may refuse.
    const std::vector<std::pair<const char*, std::function<void(InnerProof&)>>> tampers = {
        {"flipped wire opening", [](InnerProof& p) { p.proof.openings.wires[3] = p.proof.openings.wires[3] + QuadraticExtension::one(); }},
        {"flipped quotient opening",
         [](InnerProof& p) { p.proof.openings.quotient_polys[0] = p.proof.openings.quotient_polys[0] + QuadraticExtension::one(); }},
        {"flipped Merkle sibling",
         [&](InnerProof& p) {
             // The second sibling on the first query's Merkle path of the second initial tree;
             // adding one to it changes the hashes recomputed up the path, so they no longer reach
             // the committed cap.
             auto& e = p.proof.opening_proof.query_round_proofs[0].initial_trees_proof.evals_proofs[1].second.siblings[0];
             e.elements[0] += one;
         }},
        {"wrong proof-of-work nonce", [&](InnerProof& p) { p.proof.opening_proof.pow_witness += one; }},
        {"wrong public input", [&](InnerProof& p) { p.public_inputs[0] += one; }},
        {"proof of another circuit", [&](InnerProof& p) { p = other.proof; }},
    };
    // A fresh copy and a fresh outer circuit per tamper, because check_circuit consumes the
    // builder and the witness.
    for (const auto& [name, tamper] : tampers) {
        SCOPED_TRACE(name);
        InnerProof p = inner.proof;
        tamper(p);
        auto outer = outer_for(inner.data.common);
        auto w = outer.inputs(inner.data, p);
        if (!w.has_value()) {
            // Only a proof of another shape is refused by the setter (an
            // error value, never a crash); the rest reach the constraints.
            EXPECT_STREQ(name, "proof of another circuit") << w.error().message();
            continue;
        }
        // check_circuit gives a value only when the witness meets every constraint, so an empty
        // result means the tampered proof was caught.
        EXPECT_FALSE(plonk::circuit_check::check_circuit(std::move(outer.builder), std::move(*w)).has_value());
    }
}

}  // namespace
