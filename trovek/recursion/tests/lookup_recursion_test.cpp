// End to end, at the smallest honest sizes: a circuit with lookup tables is
// proved natively (Poseidon configuration), a second circuit verifies that
// proof, and the second circuit is proved and its proof verified natively,
// once in the shape of recursion circuit 1 (Poseidon, no zero knowledge
// anywhere) and once in the shape of circuit 2 (BLAKE3-based hasher, zero
// knowledge in both proofs). The verifying circuit rebuilds to the same
// verifier data, and a proof that looks up a pair outside the declared table,
// or a changed lookup opening, yields no proof of it.
#include <gtest/gtest.h>

#include "trovek/plonk/build.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/plonk/tests/proving_fixture.hpp"
#include "trovek/plonk/verifier.hpp"
#include "trovek/recursion/tests/lookup_fixture.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"

namespace {

using namespace trovek;
using plonk::circuit_data::CircuitConfig;
using plonk::circuit_data::CircuitData;
using plonk::config::Blake3GoldilocksConfig;
using plonk::config::PoseidonGoldilocksConfig;
using P = PoseidonGoldilocksConfig;
using recursion::testing::Verifying;

using Inner = recursion::testing::ProvedLookupCircuit;
using recursion::testing::prove_lookup_circuit;

enum class Tamper { PairOutsideTheTable, LookupOpening };

template <class Outer>
void prove_the_verifier_of_a_lookup_proof(const CircuitConfig& inner_config, std::size_t tables,
                                          const CircuitConfig& outer_config, Tamper tamper) {
    const Inner inner = prove_lookup_circuit(inner_config, tables, false);
    ASSERT_GT(inner.data.common.num_lookup_polys, 0u);
    ASSERT_FALSE(inner.proof.proof.openings.lookup_zs.empty());

    Verifying circuit(inner.data.common, outer_config);
    auto inputs = circuit.inputs(inner.data, inner.proof);
    ASSERT_TRUE(inputs.has_value()) << inputs.error().message();
    auto outer = plonk::build::build<Outer>(std::move(circuit.builder));
    util::timing::TimingTree timing;
    const auto proof =
        plonk::prover::prove_maybe_warmup<Outer>(outer.prover_only, outer.common, std::move(*inputs), timing);
    ASSERT_TRUE(proof.has_value()) << proof.error().full_chain();
    const auto verified = plonk::verifier::verify_proof<Outer>(*proof, outer.verifier_only, outer.common);
    EXPECT_TRUE(verified.has_value()) << verified.error().message();
    ASSERT_GE(proof->public_inputs.size(), inner.proof.public_inputs.size());
    for (std::size_t i = 0; i < inner.proof.public_inputs.size(); ++i) {
        EXPECT_EQ(proof->public_inputs[i], inner.proof.public_inputs[i]);
    }

    const auto rebuilt = plonk::build::build<Outer>(Verifying(inner.data.common, outer_config).builder);
    EXPECT_EQ(rebuilt.verifier_only, outer.verifier_only);

    // A bad inner proof yields no proof of the verifying circuit.
    auto bad_proof = inner.proof;
    if (tamper == Tamper::PairOutsideTheTable) {
        // The same committed data with (5, 1000) in place of (5, 16) (one
        // table: the order of two tables' gates follows their hashes): its
        // honest proof looks up a pair that the declared table does not hold.
        const Inner altered = prove_lookup_circuit(inner_config, tables, true);
        ASSERT_EQ(altered.data.verifier_only, inner.data.verifier_only);
        bad_proof = altered.proof;
    } else {
        auto& z = bad_proof.proof.openings.lookup_zs_next[0];
        z = z + field::QuadraticExtension::one();
    }
    Verifying bad_circuit(inner.data.common, outer_config);
    auto bad_inputs = bad_circuit.inputs(inner.data, bad_proof);
    ASSERT_TRUE(bad_inputs.has_value()) << bad_inputs.error().message();
    auto bad = plonk::build::build<Outer>(std::move(bad_circuit.builder));
    EXPECT_FALSE(
        plonk::prover::prove_maybe_warmup<Outer>(bad.prover_only, bad.common, std::move(*bad_inputs), timing)
            .has_value());
}

TEST(LookupRecursion, CircuitOneShapePoseidonWithoutZeroKnowledge) {
    prove_the_verifier_of_a_lookup_proof<P>(plonk::testing::fast(CircuitConfig::recursion_circuit_1()), 1,
                                            plonk::testing::fast(CircuitConfig::recursion_circuit_1(), 2),
                                            Tamper::PairOutsideTheTable);
}

TEST(LookupRecursion, CircuitTwoShapeBlake3WithZeroKnowledge) {
    prove_the_verifier_of_a_lookup_proof<Blake3GoldilocksConfig>(
        plonk::testing::fast(CircuitConfig::recursion_circuit_2(3), 2), 2,
        plonk::testing::fast(CircuitConfig::recursion_circuit_2(), 2), Tamper::LookupOpening);
}

}  // namespace
