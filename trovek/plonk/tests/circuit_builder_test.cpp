/*
 * Checks the circuit builder's fixed configuration presets and the rules it enforces while a
 * circuit is assembled. The constructor rejects FRI settings below the required security bits.
 * Constants are shared by canonical value, and virtual targets are numbered in order of creation.
 * Routing is allowed only between routed columns, and each copy constraint records the context
 * stack it was made in. Adding a gate pads its constants with zeros and panics when the gate needs
 * more constants or wires than the configuration has.
 */
#include "trovek/plonk/circuit_builder.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gates/arithmetic_base.hpp"

namespace trovek::plonk::circuit_builder {
namespace {

using circuit_data::CircuitConfig;
using gates::arithmetic_base::ArithmeticGate;
using platform::testing::expect_panic;
using F = GoldilocksField;

// Keeps the recursion_circuit_1 wiring and overrides only the FRI rate, query rounds,
// proof-of-work bits and required security, so the constructor's soundness check can be tried
// right at its bound.
CircuitConfig config_with_queries(std::size_t rate, std::size_t rounds, std::uint32_t pow, std::size_t security) {
    CircuitConfig c = CircuitConfig::recursion_circuit_1();
    c.fri_config.rate_bits = rate;
    c.fri_config.num_query_rounds = rounds;
    c.fri_config.proof_of_work_bits = pow;
    c.security_bits = security;
    return c;
}

TEST(CircuitConfigTest, ProductionConfigurations) {
    const auto c1 = CircuitConfig::recursion_circuit_1();
    EXPECT_EQ(c1.num_wires, 135u);
    EXPECT_EQ(c1.num_routed_wires, 37u);
    EXPECT_FALSE(c1.zero_knowledge);
    EXPECT_EQ(c1.fri_config.num_query_rounds, 34u);  // ceil(102 / 3)
    const auto c2 = CircuitConfig::recursion_circuit_2();
    EXPECT_EQ(c2.num_routed_wires, 34u);
    EXPECT_TRUE(c2.zero_knowledge);
    EXPECT_EQ(c2.fri_config.num_query_rounds, 14u);  // ceil(98 / 7)
    EXPECT_EQ(c2.fri_config.reduction_strategy, circuit_data::FriReductionStrategy(circuit_data::ConstantArityBits{3, 7}));
}

// 3 rate bits times 34 rounds plus 18 proof-of-work bits gives exactly 120, so a requirement of
// 120 passes and 121 panics.
TEST(CircuitBuilderTest, FriSoundnessCheck) {
    EXPECT_NO_THROW(CircuitBuilder(config_with_queries(3, 34, 18, 120)));
    expect_panic([] { CircuitBuilder b(config_with_queries(3, 34, 18, 121)); },
                 "FRI params fall short of target security");
    // Query bits above the extension's 128-bit order count as 128.
    EXPECT_NO_THROW(CircuitBuilder(config_with_queries(3, 60, 18, 128)));
    expect_panic([] { CircuitBuilder b(config_with_queries(3, 60, 18, 129)); },
                 "FRI params fall short of target security");
}

TEST(CircuitBuilderTest, ConstantsAreDeduplicatedByCanonicalValue) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    const Target z = b.constant(F::zero());
    EXPECT_EQ(b.constant(F::zero()), z);
    EXPECT_EQ(b.constant(F(F::ORDER)), z);  // p is 0
    // Both constant calls returned the first target, so only one virtual target was ever
    // allocated.
    EXPECT_EQ(b.virtual_target_count, 1u);
    EXPECT_TRUE(b.is_constant(z));
    EXPECT_FALSE(b.is_constant(b.add_virtual_target()));
}

TEST(CircuitBuilderTest, VirtualTargetsAndPublicInputs) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    b.add_virtual_targets(5);
    const auto ext = b.add_virtual_extension_targets(2);
    // The five plain targets took indices 0 to 4, so each extension target takes the next two
    // consecutive indices, limb 0 first.
    EXPECT_EQ(ext[0].limbs[0], Target::virtual_target(5));
    EXPECT_EQ(ext[0].limbs[1], Target::virtual_target(6));
    EXPECT_EQ(ext[1].limbs[0], Target::virtual_target(7));
    EXPECT_EQ(ext[1].limbs[1], Target::virtual_target(8));
    EXPECT_EQ(b.virtual_target_count, 9u);
    const auto pis = b.add_virtual_public_input_arr<4>();
    EXPECT_EQ(b.public_input_targets, std::vector<Target>(pis.begin(), pis.end()));
}

TEST(CircuitBuilderTest, ConnectChecksRoutability) {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    const Target v = b.add_virtual_target();
    // With 37 routed wires only columns 0 to 36 can be routed; the check applies to either side of
    // the pair.
    expect_panic([&] { b.connect(v, Target::wire(0, 37)); }, "Tried to route a wire that isn't routable");
    expect_panic([&] { b.connect(Target::wire(0, 40), v); }, "Tried to route a wire that isn't routable");
    b.push_context("outer", util::Level::Debug);
    b.connect(v, Target::wire(0, 36));
    b.pop_context();
    ASSERT_EQ(b.copy_constraints.size(), 1u);
    EXPECT_EQ(b.copy_constraints[0].pair, std::make_pair(v, Target::wire(0, 36)));
    // The name is the context stack joined with " > ", captured at connect time, so popping
    // afterwards leaves it unchanged.
    EXPECT_EQ(b.copy_constraints[0].name, "root > outer");
}

TEST(CircuitBuilderTest, AddGatePadsConstantsAndChecksSizes) {
    CircuitConfig cfg = CircuitConfig::recursion_circuit_1();
    CircuitBuilder b(cfg);
    const GateRef g = GateRef::make<ArithmeticGate>(9);
    // The gate takes two constants, so the single one given is padded with a zero; the return
    // value is the new instance's row.
    EXPECT_EQ(b.add_gate(g, {F(5)}), 0u);
    EXPECT_EQ(b.instances[0].constants, (std::vector<F>{F(5), F(0)}));
    EXPECT_EQ(b.add_gate(ArithmeticGate(9), {}), 1u);
    // The second, separately built equal gate reuses the existing gate set entry.
    EXPECT_EQ(b.gate_set.size(), 1u);
    expect_panic([&] { b.add_gate(g, {F(1), F(2), F(3)}); }, "Too many constants.");
    // The rejected call added no instance.
    EXPECT_EQ(b.instances.size(), 2u);
    expect_panic([&] { b.add_gate(ArithmeticGate(34), {}); },
                 "\"ArithmeticGate { num_ops: 34 }\" requires 136 wires, but our CircuitConfig has only 135");
    cfg.num_constants = 1;
    CircuitBuilder b1(cfg);
    expect_panic([&] { b1.add_gate(ArithmeticGate(1), {}); },
                 "\"ArithmeticGate { num_ops: 1 }\" requires 2 constants, but our CircuitConfig has only 1");
}

}  // namespace
}  // namespace trovek::plonk::circuit_builder
