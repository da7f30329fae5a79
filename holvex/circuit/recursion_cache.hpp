// The cache of compiled recursion circuits, written once for every proof
// version and instantiated per version with its own types.
//
// Circuit 1 (Poseidon) verifies a mining STARK proof and depends only on the
// STARK degree and the stage-0/1 parameters (FirstCircuitKey); circuit 2
// (BLAKE3-based hasher, zero knowledge) verifies circuit 1's proof and
// depends on circuit 1's common data and the stage-2 parameters
// (SecondCircuitKey). Four maps keep the verifier and prover sides of both
// for the life of the process; nothing is evicted, only clear() empties them.
// Building is deterministic, so a replaced entry is replaced by an equal one.
//
// `Version` is the per-version policy of recursion_chain.hpp; the cache only
// reads `Version::StarkProofTarget` (circuit 1's STARK proof targets). Every
// type here is a template over it, so two versions never share a type.
//
// No synchronisation: the holder runs every operation that touches a cache
// (proving, warm-up, verification, clearing) under one exclusive lock.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "trovek/field/polynomial.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/recursion/plonk_verifier.hpp"

namespace holvex::circuit::circuit_utils {

using Poseidon = trovek::plonk::config::PoseidonGoldilocksConfig;
using Blake3 = trovek::plonk::config::Blake3GoldilocksConfig;
using trovek::plonk::circuit_data::CommonCircuitData;

namespace detail {
inline void hash_combine(std::size_t& seed, std::size_t v) {
    seed ^= std::hash<std::size_t>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace detail

// Identifies circuit 1: the STARK degree and the stage-0 and stage-1 FRI
// parameters.
template <class Version>
struct BasicFirstCircuitKey {
    std::size_t stark_degree_bits = 0;
    std::size_t pow_bits_0 = 0;
    std::size_t rate_bits_0 = 0;
    std::size_t pow_bits_1 = 0;
    std::size_t rate_bits_1 = 0;

    friend bool operator==(const BasicFirstCircuitKey&, const BasicFirstCircuitKey&) = default;

    // "FirstCircuitKey { stark_degree_bits: 13, pow_bits_0: 18, ... }"; the
    // cache-miss messages embed it.
    std::string debug() const {
        return fmt::format(
            "FirstCircuitKey {{ stark_degree_bits: {}, pow_bits_0: {}, rate_bits_0: {}, pow_bits_1: {}, "
            "rate_bits_1: {} }}",
            stark_degree_bits, pow_bits_0, rate_bits_0, pow_bits_1, rate_bits_1);
    }

    struct Hash {
        std::size_t operator()(const BasicFirstCircuitKey& k) const {
            std::size_t seed = 0;
            for (const std::size_t v : {k.stark_degree_bits, k.pow_bits_0, k.rate_bits_0, k.pow_bits_1, k.rate_bits_1}) {
                detail::hash_combine(seed, v);
            }
            return seed;
        }
    };
};

// Identifies circuit 2: a full copy of circuit 1's common data (compared
// field by field) and the stage-2 FRI parameters. The hash covers only a
// summary; keys that differ elsewhere collide and the comparison tells them
// apart.
template <class Version>
struct BasicSecondCircuitKey {
    CommonCircuitData first_circuit;
    std::size_t pow_bits_2 = 0;
    std::size_t rate_bits_2 = 0;

    friend bool operator==(const BasicSecondCircuitKey& a, const BasicSecondCircuitKey& b) {
        return a.first_circuit == b.first_circuit && a.pow_bits_2 == b.pow_bits_2 && a.rate_bits_2 == b.rate_bits_2;
    }

    std::string debug() const {
        return fmt::format("SecondCircuitKey {{ first_circuit: {}, pow_bits_2: {}, rate_bits_2: {} }}",
                           first_circuit.debug(), pow_bits_2, rate_bits_2);
    }

    struct Hash {
        std::size_t operator()(const BasicSecondCircuitKey& k) const {
            std::size_t seed = 0;
            for (const std::size_t v : {k.first_circuit.fri_params.degree_bits, k.first_circuit.num_public_inputs,
                                        k.first_circuit.num_constants, k.first_circuit.num_gate_constraints,
                                        k.pow_bits_2, k.rate_bits_2}) {
                detail::hash_combine(seed, v);
            }
            return seed;
        }
    };
};

// Circuit 2's verifier side: its verifier data and a copy of its
// constants-and-sigmas polynomials in coefficient form (constants, then one
// sigma per routed wire), which the compact-proof verifier evaluates itself
// because compact proofs carry nothing of that commitment.
template <class Version>
struct BasicVerifierCircuitWithPolynomials {
    trovek::plonk::circuit_data::VerifierCircuitData<Blake3> verifier_data;
    std::vector<trovek::field::PolynomialCoeffs<trovek::field::GoldilocksField>> constants_sigmas_polys;
};

// Circuit 1's prover side. prover_only lists the public-input targets in
// registration order and, after the first proof, the recorded witness
// schedule.
template <class Version>
struct BasicFirstCircuitData {
    typename Version::StarkProofTarget stark_proof_target;
    trovek::plonk::circuit_data::ProverOnlyCircuitData<Poseidon> prover_only;
    CommonCircuitData common;
};

// Circuit 2's prover side.
template <class Version>
struct BasicSecondCircuitData {
    trovek::recursion::ProofWithPublicInputsTarget proof_target;
    trovek::plonk::circuit_data::ProverOnlyCircuitData<Blake3> prover_only;
    CommonCircuitData common;
};

template <class Version>
class BasicCircuitCache {
public:
    using FirstKey = BasicFirstCircuitKey<Version>;
    using SecondKey = BasicSecondCircuitKey<Version>;

    // Filled whenever circuit 1 / circuit 2 is built, in either mode.
    std::unordered_map<FirstKey, trovek::plonk::circuit_data::VerifierCircuitData<Poseidon>, typename FirstKey::Hash>
        first_verifiers;
    std::unordered_map<SecondKey, BasicVerifierCircuitWithPolynomials<Version>, typename SecondKey::Hash>
        second_verifiers;
    // Filled only when a circuit is built for proving.
    std::unordered_map<FirstKey, BasicFirstCircuitData<Version>, typename FirstKey::Hash> first_provers;
    std::unordered_map<SecondKey, BasicSecondCircuitData<Version>, typename SecondKey::Hash> second_provers;

    // Destroys every entry, map by map in declaration order. Cannot fail.
    void clear() {
        first_verifiers.clear();
        second_verifiers.clear();
        first_provers.clear();
        second_provers.clear();
    }

    // Entries over the four maps.
    std::size_t size() const {
        return first_verifiers.size() + second_verifiers.size() + first_provers.size() + second_provers.size();
    }
};

}  // namespace holvex::circuit::circuit_utils
