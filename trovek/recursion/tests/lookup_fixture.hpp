// Small circuits with lookup tables for the tests of the lookup argument in
// circuit form. The sizes are chosen to hit the argument's edge cases: the
// first table has 13 entries (not a multiple of the 11 or 12 table slots of
// the recursion configurations) and is looked up 23 times (spare looking
// slots); the optional second table has 25 entries, input 4 twice (entry 20
// is (4, 22), so a lookup of 4 counts towards it).
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "trovek/gates/lut.hpp"
#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/prover.hpp"

namespace trovek::recursion::testing {

inline gates::lut::LutRef affine_table(std::size_t n, std::uint16_t mul, std::uint16_t add) {
    auto t = std::make_shared<gates::lut::Lut>();
    for (std::size_t i = 0; i < n; ++i) {
        t->emplace_back(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(mul * i + add));
    }
    return t;
}

struct LookupCircuit {
    plonk::circuit_builder::CircuitBuilder builder;
    iop::witness::PartialWitness inputs;
};

// `altered` gives entry 5 of the first table another output: the circuit
// then has the same rows, constants and copy constraints, and its proofs
// look up a pair that the unaltered table does not hold.
inline LookupCircuit lookup_circuit(const plonk::circuit_data::CircuitConfig& config, std::size_t tables,
                                    bool altered = false) {
    using F = field::GoldilocksField;
    LookupCircuit c{plonk::circuit_builder::CircuitBuilder(config), {}};
    auto& b = c.builder;
    auto first = std::make_shared<gates::lut::Lut>(*affine_table(13, 3, 1));
    if (altered) (*first)[5].second = 1000;
    const std::size_t t0 = b.add_lookup_table(first);
    std::vector<iop::target::Target> outs;
    for (std::uint64_t i = 0; i < 23; ++i) {
        const auto in = b.add_virtual_target();
        EXPECT_TRUE(c.inputs.set_target(in, F(i % 13)).has_value());
        outs.push_back(b.add_lookup_from_index(in, t0));
    }
    const auto product = b.mul(outs[7], outs[12]);
    auto acc = b.add(outs[5], product);
    if (tables > 1) {
        auto dup = std::make_shared<gates::lut::Lut>(*affine_table(25, 5, 2));
        (*dup)[20] = {4, 22};
        const std::size_t t1 = b.add_lookup_table(dup);
        const auto in = b.add_virtual_target();
        EXPECT_TRUE(c.inputs.set_target(in, F(4)).has_value());
        const auto out = b.add_lookup_from_index(in, t1);
        acc = b.add(acc, out);
    }
    b.register_public_input(outs[5]);
    b.register_public_input(acc);
    return c;
}

// A lookup circuit built and proved with the Poseidon configuration.
struct ProvedLookupCircuit {
    using P = plonk::config::PoseidonGoldilocksConfig;
    plonk::circuit_data::CircuitData<P> data;
    plonk::proof::ProofWithPublicInputs<P> proof;
};

inline ProvedLookupCircuit prove_lookup_circuit(const plonk::circuit_data::CircuitConfig& config, std::size_t tables,
                                                bool altered = false) {
    using P = ProvedLookupCircuit::P;
    auto lc = lookup_circuit(config, tables, altered);
    auto data = plonk::build::build<P>(std::move(lc.builder));
    util::timing::TimingTree timing;
    auto proof = plonk::prover::prove_maybe_warmup<P>(data.prover_only, data.common, std::move(lc.inputs), timing);
    EXPECT_TRUE(proof.has_value()) << proof.error().full_chain();
    return {std::move(data), std::move(*proof)};
}

}  // namespace trovek::recursion::testing
