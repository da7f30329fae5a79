// The small circuits whose proofs fuzz_compact_proof reads: one in the final
// proof's configuration (zero knowledge, BLAKE3 Merkle hashing, rate 7,
// arities 3, three challenges, compact bytes without oracle 0) and one in the
// first recursion stage's (no zero knowledge, Poseidon hashing, full bytes).
// The seed generator proves them, the target verifies against them: both
// build them here, so that their verifier data agree.
//
// Both keep their configuration's shape (rate, arities, cap height,
// challenges, zero knowledge or not) but run 2 query rounds with 2
// proof-of-work bits, as the unit tests' fast configurations do: proving the
// seeds under the sanitizers then takes seconds instead of half a minute and
// 2 GB, the proofs are 16 and 10 kB, each input verifies faster, and a
// mutated final polynomial or witness still passes the grinding check often
// enough to reach the query rounds behind it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "trovek/hash/poseidon.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/config.hpp"

namespace lumra_fuzz {

// The configuration with 2 query rounds and 2 proof-of-work bits, and the
// security that these reach.
inline trovek::plonk::circuit_data::CircuitConfig fast(trovek::plonk::circuit_data::CircuitConfig c) {
    c.fri_config.num_query_rounds = 2;
    c.fri_config.proof_of_work_bits = 2;
    c.security_bits = c.fri_config.rate_bits * c.fri_config.num_query_rounds + c.fri_config.proof_of_work_bits;
    return c;
}

template <class C>
struct FuzzCircuit {
    trovek::plonk::circuit_data::CircuitData<C> data;
    trovek::iop::witness::PartialWitness inputs;  // the witness that the seed proofs use
    std::vector<trovek::field::GoldilocksField> public_inputs;
};

// One Poseidon sponge over four private inputs and a little arithmetic on
// its digest; public: the input x0 and h0 * x1 + h1. The expected public
// inputs are computed natively.
template <class C>
FuzzCircuit<C> fuzz_circuit(const trovek::plonk::circuit_data::CircuitConfig& config) {
    using F = trovek::field::GoldilocksField;
    trovek::plonk::circuit_builder::CircuitBuilder b(config);
    trovek::iop::witness::PartialWitness inputs;
    const std::array<F, 4> values = {F(10), F(11), F(12), F(13)};
    const auto xs = b.add_virtual_targets(values.size());
    for (std::size_t i = 0; i < xs.size(); ++i) (void)inputs.set_target(xs[i], values[i]);
    const auto h = b.hash_n_to_m_no_pad(xs, 4);
    b.register_public_input(xs[0]);
    b.register_public_input(b.add(b.mul(h[0], xs[1]), h[1]));

    const auto digest = trovek::hash::poseidon::PoseidonHash::hash_no_pad(values);
    std::vector<F> public_inputs = {values[0], digest.elements[0] * values[1] + digest.elements[1]};
    return {trovek::plonk::build::build<C>(std::move(b)), std::move(inputs), std::move(public_inputs)};
}

inline FuzzCircuit<trovek::plonk::config::Blake3GoldilocksConfig> zk_blake3_circuit() {
    return fuzz_circuit<trovek::plonk::config::Blake3GoldilocksConfig>(
        fast(trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_2()));
}

inline FuzzCircuit<trovek::plonk::config::PoseidonGoldilocksConfig> poseidon_circuit() {
    return fuzz_circuit<trovek::plonk::config::PoseidonGoldilocksConfig>(
        fast(trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_1()));
}

}  // namespace lumra_fuzz
