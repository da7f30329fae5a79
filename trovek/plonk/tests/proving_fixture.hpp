// Small circuits and configurations for the prover and verifier tests.
#pragma once

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/prover.hpp"

namespace trovek::plonk::testing {

using circuit_data::CircuitConfig;
using field::GoldilocksField;
using iop::target::Target;
using iop::witness::PartialWitness;

struct ToyCircuit {
    circuit_builder::CircuitBuilder builder;
    PartialWitness inputs;
};

enum class Shape { Arithmetic, WithHashAndRandomAccess };

// Arithmetic over nine inputs (and, with the second shape, a random access
// and a Poseidon sponge), registering `public_inputs` results as public.
inline ToyCircuit toy_circuit(const CircuitConfig& config, Shape shape, std::uint64_t seed,
                              std::size_t public_inputs = 2) {
    using F = GoldilocksField;
    ToyCircuit t{circuit_builder::CircuitBuilder(config), {}};
    auto& b = t.builder;
    std::mt19937_64 rng(seed);
    const auto xs = b.add_virtual_targets(9);
    for (const auto& x : xs) EXPECT_TRUE(t.inputs.set_target(x, F(rng() % F::ORDER)).has_value());
    Target acc = b.mul(xs[0], xs[1]);
    acc = b.add_const(acc, F(12345));
    acc = b.mul_const(F(777), acc);
    acc = b.arithmetic(F(3), F(5), acc, xs[2], xs[3]);
    Target other = b.add(xs[4], b.mul(xs[5], xs[6]));
    if (shape == Shape::WithHashAndRandomAccess) {
        const Target idx = b.add_virtual_target();
        EXPECT_TRUE(t.inputs.set_target(idx, F(3)).has_value());
        other = b.random_access(idx, {xs[4], xs[5], xs[6], xs[7], xs[8]});
        const auto h = b.hash_n_to_m_no_pad(xs, 4);
        acc = b.add(acc, h[0]);
    }
    const Target outs[] = {acc, other, b.mul(acc, other)};
    for (std::size_t i = 0; i < public_inputs && i < 3; ++i) b.register_public_input(outs[i]);
    return t;
}

// The production configurations with fewer query rounds and proof-of-work
// bits (and the security target they reach), so that unit tests stay small; the shapes (rates, arities,
// challenges, zero knowledge) are the production ones.
inline CircuitConfig fast(CircuitConfig c, std::size_t query_rounds = 3) {
    c.fri_config.num_query_rounds = query_rounds;
    c.fri_config.proof_of_work_bits = 2;
    c.security_bits = c.fri_config.rate_bits * query_rounds + 2;
    return c;
}

inline CircuitConfig with_zk(CircuitConfig c, bool zk) {
    c.zero_knowledge = zk;
    return c;
}

}  // namespace trovek::plonk::testing
