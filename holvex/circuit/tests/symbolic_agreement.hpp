// Runs a STARK's constraints twice on the same random extension-valued frame:
// natively (NativeEvaluator over the quadratic extension, through
// eval_constraints_packed) and in a circuit (eval_ext_circuit over virtual
// targets), then generates and checks the circuit's witness and reads the
// accumulators out of it. Shared by the tests of both proof versions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "trovek/field/quadratic_extension.hpp"
#include "trovek/plonk/circuit_check.hpp"
#include "trovek/plonk/circuit_config.hpp"
#include "vindra/constraint_consumer.hpp"
#include "vindra/recursive_constraint_consumer.hpp"
#include "vindra/stark.hpp"

namespace holvex::circuit::test_support {

// The accumulators from both runs, one per alpha; they agree when the circuit form computes what
// the native form does. circuit stays empty if the circuit check fails.
struct SymbolicAgreement {
    std::vector<trovek::field::QuadraticExtension> circuit;  // read out of the witness
    std::vector<trovek::field::QuadraticExtension> native;
    std::size_t gates = 0;  // rows of the circuit before padding
};

// Draws every input from one seeded generator in a fixed order (frame, alphas, selectors), so
// equal seeds give equal inputs, and the native and circuit runs see the same values. Changing the
// draw order changes the values but keeps both runs fed alike.
template <class S>
SymbolicAgreement run_symbolic_and_native(const S& stark, std::uint64_t seed, std::size_t num_alphas) {
    using trovek::field::GoldilocksField;
    using QE = trovek::field::QuadraticExtension;
    using trovek::iop::ext_target::ExtensionTarget;
    using trovek::iop::target::Target;
    using Builder = trovek::plonk::circuit_builder::CircuitBuilder;

    std::mt19937_64 rng(seed);
    const auto rand_f = [&] { return GoldilocksField::from_random_word(rng()); };
    const auto rand_ext = [&] { return QE(rand_f(), rand_f()); };

    Builder builder{trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_1()};
    trovek::iop::witness::PartialWitness pw;
    // Each value becomes a fresh virtual extension target set in the partial witness; a failed set
    // is recorded as a test failure, not returned.
    const auto ext_input = [&](QE v) {
        const ExtensionTarget t = builder.add_virtual_extension_target();
        EXPECT_TRUE(pw.set_extension_target(t, v).has_value());
        return t;
    };

    std::vector<QE> local(S::COLUMNS), next(S::COLUMNS), pis(S::PUBLIC_INPUTS);
    for (auto* xs : {&local, &next, &pis}) {
        for (auto& x : *xs) x = rand_ext();
    }
    // Alphas are drawn in the base field; the native run lifts them to the extension, and the
    // circuit takes them as base targets, so both use the same numbers.
    std::vector<GoldilocksField> alpha_values(num_alphas);
    for (auto& a : alpha_values) a = rand_f();
    // Passed in the positions where ConstraintConsumer takes z_last, first and last, i.e. the
    // transition, first-row and last-row multipliers.
    const QE z_last = rand_ext(), l_0 = rand_ext(), l_last = rand_ext();

    // Native.
    std::vector<QE> lifted_alphas;
    for (const auto& a : alpha_values) lifted_alphas.push_back(QE(a));
    vindra::constraint_consumer::ConstraintConsumer<QE> native(lifted_alphas, z_last, l_0, l_last);
    stark.eval_constraints_packed(vindra::stark::Frame<S, QE, QE>::from_values(local, next, pis), native);

    // Circuit.
    const auto alphas = builder.add_virtual_targets(num_alphas);
    for (std::size_t i = 0; i < num_alphas; ++i) EXPECT_TRUE(pw.set_target(alphas[i], alpha_values[i]).has_value());
    std::vector<ExtensionTarget> local_t, next_t, pis_t;
    for (const auto& v : local) local_t.push_back(ext_input(v));
    for (const auto& v : next) next_t.push_back(ext_input(v));
    for (const auto& v : pis) pis_t.push_back(ext_input(v));
    // The circuit consumer starts its accumulators from the circuit's zero extension, as the
    // native one starts from zero.
    vindra::constraint_consumer::RecursiveConstraintConsumer consumer(builder.zero_extension(), alphas,
                                                                      ext_input(z_last), ext_input(l_0),
                                                                      ext_input(l_last));
    stark.eval_ext_circuit(builder,
                           vindra::stark::Frame<S, ExtensionTarget, ExtensionTarget>::from_values(local_t, next_t,
                                                                                                 pis_t),
                           consumer);
    const auto accumulators = std::move(consumer).accumulators();

    SymbolicAgreement out;
    // Read before check_circuit takes the builder by move.
    out.gates = builder.num_gates();
    out.native.assign(native.accumulator_values().begin(), native.accumulator_values().end());
    auto checked = trovek::plonk::circuit_check::check_circuit(std::move(builder), std::move(pw));
    EXPECT_TRUE(checked.has_value()) << (checked ? "" : checked.error().message());
    // On failure out.circuit is empty, so a caller's size assertion also fails.
    if (!checked) return out;
    // A target is either a wire, read from the witness at its column and row, or a virtual target,
    // read by index.
    const auto value = [&](const Target& t) {
        return t.is_wire() ? checked->witness.wire_values[t.as_wire().column][t.as_wire().row]
                           : checked->virtual_values[t.index()];
    };
    // An extension target has two base limbs, which rebuild one QuadraticExtension value.
    for (const auto& acc : accumulators) out.circuit.push_back(QE(value(acc.limbs[0]), value(acc.limbs[1])));
    return out;
}

// Two alphas (the recursion's challenge count) on two random frames; prints
// the circuit's size.
template <class S>
void expect_whole_air_agrees(const S& stark, const char* label) {
    for (const std::uint64_t seed : {1u, 2u}) {
        const auto r = run_symbolic_and_native(stark, seed, 2);
        // Also catches an empty circuit vector left by a failed circuit check, before the
        // comparison.
        ASSERT_EQ(r.circuit.size(), 2u);
        EXPECT_EQ(r.circuit, r.native);
        std::printf("%s in a circuit: %zu gates\n", label, r.gates);
    }
}

}  // namespace holvex::circuit::test_support
