// The recursion chain in the shape the system uses, at the smallest honest
// sizes: an inner circuit proved with the Poseidon configuration (no zero
// knowledge); a middle circuit (circuit-1 configuration) that verifies it;
// an outer circuit (circuit-2 configuration: BLAKE3-based hasher, rate 7,
// zero knowledge) that verifies the middle proof; the outer proof verified
// natively. A bad middle proof ends in an error, never a verifying proof.
// Two builds of the middle and outer circuits give identical verifier data.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "trovek/plonk/tests/proving_fixture.hpp"
#include "trovek/plonk/verifier.hpp"
#include "trovek/recursion/plonk_verifier.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"

namespace {

using namespace trovek;
using namespace trovek::recursion;
using field::GoldilocksField;
using field::QuadraticExtension;
using iop::witness::PartialWitness;
using plonk::circuit_data::CircuitConfig;
using plonk::circuit_data::CircuitData;
using plonk::circuit_data::CommonCircuitData;
using plonk::config::Blake3GoldilocksConfig;
using plonk::config::PoseidonGoldilocksConfig;
using P = PoseidonGoldilocksConfig;

using recursion::testing::Verifying;

template <class C>
PartialWitness inputs_for(const Verifying& v, const CircuitData<C>& inner, const plonk::proof::ProofWithPublicInputs<C>& p) {
    auto w = v.inputs(inner, p);
    EXPECT_TRUE(w.has_value()) << w.error().message();
    return w ? std::move(*w) : PartialWitness{};
}

CircuitConfig middle_config() { return plonk::testing::fast(CircuitConfig::recursion_circuit_1(), 2); }
CircuitConfig outer_config() { return plonk::testing::fast(CircuitConfig::recursion_circuit_2(), 2); }

TEST(RecursionChain, ThreeLevelsProveAndTheOuterProofVerifies) {
    util::timing::TimingTree timing;
    auto toy = plonk::testing::toy_circuit(middle_config(), plonk::testing::Shape::Arithmetic, 7);
    auto inner = plonk::build::build<P>(std::move(toy.builder));
    auto inner_proof = plonk::prover::prove_maybe_warmup<P>(inner.prover_only, inner.common, std::move(toy.inputs), timing);
    ASSERT_TRUE(inner_proof.has_value()) << inner_proof.error().message();

    Verifying middle_circuit(inner.common, middle_config());
    auto middle_inputs = inputs_for(middle_circuit, inner, *inner_proof);
    auto middle = plonk::build::build<P>(std::move(middle_circuit.builder));
    auto middle_proof =
        plonk::prover::prove_maybe_warmup<P>(middle.prover_only, middle.common, std::move(middle_inputs), timing);
    ASSERT_TRUE(middle_proof.has_value()) << middle_proof.error().message();
    ASSERT_TRUE(plonk::verifier::verify_proof<P>(*middle_proof, middle.verifier_only, middle.common).has_value());

    Verifying outer_circuit(middle.common, outer_config());
    auto outer_inputs = inputs_for(outer_circuit, middle, *middle_proof);
    auto outer = plonk::build::build<Blake3GoldilocksConfig>(std::move(outer_circuit.builder));
    auto outer_proof = plonk::prover::prove_maybe_warmup<Blake3GoldilocksConfig>(outer.prover_only, outer.common,
                                                                                  std::move(outer_inputs), timing);
    ASSERT_TRUE(outer_proof.has_value()) << outer_proof.error().message();
    const auto verified = plonk::verifier::verify_proof<Blake3GoldilocksConfig>(*outer_proof, outer.verifier_only, outer.common);
    EXPECT_TRUE(verified.has_value()) << verified.error().message();
    // The outer public inputs carry the inner ones through both levels.
    ASSERT_GE(outer_proof->public_inputs.size(), inner_proof->public_inputs.size());
    for (std::size_t i = 0; i < inner_proof->public_inputs.size(); ++i) {
        EXPECT_EQ(outer_proof->public_inputs[i], inner_proof->public_inputs[i]);
    }

    // Rebuilding gives the same verifier data.
    const auto middle_rebuilt = plonk::build::build<P>(Verifying(inner.common, middle_config()).builder);
    EXPECT_EQ(middle_rebuilt.verifier_only, middle.verifier_only);
    const auto outer_rebuilt =
        plonk::build::build<Blake3GoldilocksConfig>(Verifying(middle.common, outer_config()).builder);
    EXPECT_EQ(outer_rebuilt.verifier_only, outer.verifier_only);

    // A tampered middle proof never yields an outer proof.
    auto bad = *middle_proof;
    bad.proof.openings.wires[0] = bad.proof.openings.wires[0] + QuadraticExtension::one();
    Verifying outer_bad(middle.common, outer_config());
    auto bad_inputs = inputs_for(outer_bad, middle, bad);
    auto outer_bad_data = plonk::build::build<Blake3GoldilocksConfig>(std::move(outer_bad.builder));
    const auto bad_proof = plonk::prover::prove_maybe_warmup<Blake3GoldilocksConfig>(
        outer_bad_data.prover_only, outer_bad_data.common, std::move(bad_inputs), timing);
    EXPECT_FALSE(bad_proof.has_value());
}

// The middle and outer circuits' digests and constants/sigmas caps as text.
std::string verifier_data_fingerprint() {
    auto toy = plonk::testing::toy_circuit(middle_config(), plonk::testing::Shape::Arithmetic, 7);
    const auto inner = plonk::build::build<P>(std::move(toy.builder));
    const auto middle = plonk::build::build<P>(Verifying(inner.common, middle_config()).builder);
    const auto outer = plonk::build::build<Blake3GoldilocksConfig>(Verifying(middle.common, outer_config()).builder);
    std::string out;
    auto add = [&out](const std::vector<GoldilocksField>& v) {
        for (const auto x : v) out += std::to_string(x.canonical()) + " ";
    };
    add(middle.verifier_only.circuit_digest.to_vec());
    for (const auto& h : middle.verifier_only.constants_sigmas_cap.hashes) add(h.to_vec());
    add(outer.verifier_only.circuit_digest.to_vec());
    for (const auto& h : outer.verifier_only.constants_sigmas_cap.hashes) add(h.to_vec());
    return out;
}

// The child process (started by the test below) prints its fingerprint.
TEST(RecursionChain, VerifierDataIsTheSameInAnotherProcess) {
    const std::string mine = verifier_data_fingerprint();
    if (std::getenv("LUMRA_RECURSION_FINGERPRINT") != nullptr) {
        std::printf("FINGERPRINT[%s]\n", mine.c_str());
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "LUMRA_RECURSION_FINGERPRINT=1 '" + self +
                                "' --gtest_filter=RecursionChain.VerifierDataIsTheSameInAnotherProcess";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), static_cast<int>(buf.size()), child) != nullptr) output += buf.data();
    ASSERT_EQ(pclose(child), 0) << output;
    const auto start = output.find("FINGERPRINT[");
    ASSERT_NE(start, std::string::npos) << output;
    const auto end = output.find(']', start);
    EXPECT_EQ(output.substr(start + 12, end - start - 12), mine);
}

}  // namespace
