/*
 * Checks the in-circuit constraint consumer against the native one over the quadratic extension.
 * Both receive the same alphas, the same selectors and five constraints, through every kind of
 * call in the same order. After the circuit's witness is solved, each accumulator target must hold
 * the native accumulator's value.
 */
#include "vindra/recursive_constraint_consumer.hpp"

#include <gtest/gtest.h>

#include "trovek/plonk/circuit_check.hpp"
#include "trovek/plonk/circuit_config.hpp"
#include "vindra/constraint_consumer.hpp"
#include "vindra/tests/test_util.hpp"

namespace {

using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;
using trovek::plonk::circuit_builder::CircuitBuilder;
using trovek::plonk::circuit_data::CircuitConfig;
using vindra::constraint_consumer::ConstraintConsumer;
using vindra::constraint_consumer::RecursiveConstraintConsumer;
using F = trovek::field::GoldilocksField;
using FE = trovek::field::QuadraticExtension;

// The circuit form and the native extension form agree on every kind of
// constraint, in emission order.
TEST(RecursiveConstraintConsumer, MatchesTheNativeConsumer) {
    CircuitBuilder b{CircuitConfig::recursion_circuit_1()};
    trovek::iop::witness::PartialWitness pw;
    const auto alpha_values = F::rand_vec(3);
    // The alphas are base-field targets; the native side gets the same values lifted into the
    // extension.
    const auto alphas = b.add_virtual_targets(3);
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(pw.set_target(alphas[i], alpha_values[i]));
    // Each call allocates a fresh extension target and fixes its value in the witness.
    const auto ext = [&](FE v) {
        const ExtensionTarget t = b.add_virtual_extension_target();
        EXPECT_TRUE(pw.set_extension_target(t, v));
        return t;
    };
    const FE z_last = vindra::testing::random_ext(), l0 = vindra::testing::random_ext(),
             ll = vindra::testing::random_ext();
    std::vector<FE> cs;
    for (int i = 0; i < 5; ++i) cs.push_back(vindra::testing::random_ext());

    // The first argument is the circuit's zero extension target.
    RecursiveConstraintConsumer rc(b.zero_extension(), alphas, ext(z_last), ext(l0), ext(ll));
    std::vector<FE> lifted;
    for (F a : alpha_values) lifted.push_back(FE(a));
    ConstraintConsumer<FE> nc(lifted, z_last, l0, ll);

    // The calls are mirrored one for one, because accumulation depends on order.
    rc.constraint(b, ext(cs[0]));
    nc.constraint(cs[0]);
    rc.constraint_transition(b, ext(cs[1]));
    nc.constraint_transition(cs[1]);
    rc.constraint_first_row(b, ext(cs[2]));
    nc.constraint_first_row(cs[2]);
    rc.constraint_last_row(b, ext(cs[3]));
    nc.constraint_last_row(cs[3]);
    rc.constraint(b, ext(cs[4]));
    nc.constraint(cs[4]);
    const auto targets = std::move(rc).accumulators();
    const auto expected = std::move(nc).accumulators();

    auto checked = trovek::plonk::circuit_check::check_circuit(std::move(b), std::move(pw));
    ASSERT_TRUE(checked.has_value()) << checked.error().message();
    // A target is either a wire, read from the generated witness by column and row, or virtual,
    // read by its index.
    const auto value = [&](const Target& t) {
        return t.is_wire() ? checked->witness.wire_values[t.as_wire().column][t.as_wire().row]
                           : checked->virtual_values[t.index()];
    };
    ASSERT_EQ(targets.size(), 3u);
    // An extension target's two limbs are the two coordinates of the extension element.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(FE(value(targets[i].limbs[0]), value(targets[i].limbs[1])), expected[i]);
}

}  // namespace
