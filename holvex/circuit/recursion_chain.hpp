// The two-stage recursion of a mining STARK proof, written once for every
// proof version: stage configurations, compiling both circuits into the
// cache, proving STARK -> circuit 1 -> circuit 2, and verifying the final
// compact proof against public inputs the verifier rebuilds.
//
// A proof version instantiates it with a policy type `Version`:
//
//   struct MyVersion {
//       using Stark = ...;            // job-free STARK (default-constructible;
//                                     // COLUMNS and PUBLIC_INPUTS members)
//       using StarkProofTarget = ...; // circuit 1's STARK proof targets
//       static constexpr const char* LOG_TARGET = "...::lumra_circuit";
//       static std::vector<std::size_t> preprocessed_columns();
//       // Circuit 1's builder calls up to, not including, build_with_options:
//       // registers STARK_PUBLIC_INPUTS + 4 + 2 + 4 * preprocessed public
//       // inputs in the fixed order (STARK public inputs, preprocessed
//       // digest, zeta, evaluations at zeta, at g * zeta).
//       static platform::Result<StarkProofTarget> build_first_circuit(
//           CircuitBuilder&, const vindra::config::StarkConfig&, std::size_t degree_bits);
//       static platform::Status set_stark_proof(
//           PartialWitness&, const StarkProofTarget&,
//           const vindra::proof::StarkProofWithPublicInputs<Poseidon>&, std::size_t degree_bits);
//   };
//
// and its own LumraCircuitParams-like record (the seven fields
// stark_degree_bits, pow_bits_0..2, rate_bits_0..2). Its cache is
// BasicCircuitCache<MyVersion>; its entry points call compile_circuits,
// prove_chain and verify_chain below and wrap the result in its own proof
// record.
//
// Every check on caller-supplied values (stage parameters, degree, zeta,
// column and input counts) returns an error value before any circuit is
// compiled or any cache entry is read: a stop while the holder's cache lock
// is held would disable the cache for the rest of the process.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "holvex/api/zk_proof.hpp"
#include "holvex/circuit/recursion_cache.hpp"
#include "holvex/circuit/stage_checks.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/circuit_config.hpp"
#include "trovek/plonk/proof.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/plonk/serialization.hpp"
#include "trovek/recursion/plonk_verifier.hpp"
#include "trovek/util/timing.hpp"
#include "vindra/config.hpp"
#include "vindra/proof.hpp"
#include "vindra/prover.hpp"
#include "vindra/verifier.hpp"

namespace holvex::circuit::circuit_utils {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;
using trovek::field::QuadraticExtension;
using trovek::plonk::circuit_builder::CircuitBuilder;
using trovek::plonk::circuit_data::CircuitConfig;

// Every stage aims at 120 bits with 3 challenges and caps of height 5.
inline constexpr std::size_t SECURITY_BITS = 120;
inline constexpr std::size_t NUM_CHALLENGES = 3;
inline constexpr std::size_t CAP_HEIGHT = 5;
inline constexpr std::size_t DIGEST_LEN = 4;
// The smallest trace a job has (2^13 rows).
inline constexpr std::size_t MIN_STARK_DEGREE_BITS = 13;

// ceil(max(0, 120 - pow_bits) / rate_bits); rate_bits must be non-zero.
inline std::size_t num_query_rounds(std::size_t rate_bits, std::size_t pow_bits) {
    const std::size_t remaining = pow_bits >= SECURITY_BITS ? 0 : SECURITY_BITS - pow_bits;
    return (remaining + rate_bits - 1) / rate_bits;
}

// The stage parameters a circuit may be compiled for: the admissible
// (rate_bits, pow_bits) pairs per stage and a STARK degree between the
// smallest job and the verifier's limits. Anything else could trip an
// invariant of the in-circuit FRI verifier (a cap above the LDE, a zero
// rate) in the middle of a build, so it is refused here first.
template <class Params>
platform::Status check_stage_parameters(const Params& p) {
    TRY(stage_checks::check_stage_pairs(p));
    TRY(stage_checks::check_degree_limits(p));
    if (p.stark_degree_bits < MIN_STARK_DEGREE_BITS) {
        return platform::failf("Verifier supports stark degree bits >= 13, got {}", p.stark_degree_bits);
    }
    return {};
}

// Stage 0: ConstantArityBits(4, 7); the caller has checked the parameters.
template <class Params>
vindra::config::StarkConfig stark_config(const Params& p, std::vector<std::size_t> preprocessed_columns) {
    return vindra::config::StarkConfig{
        SECURITY_BITS, NUM_CHALLENGES,
        trovek::fri::FriConfig{p.rate_bits_0, CAP_HEIGHT, static_cast<std::uint32_t>(p.pow_bits_0),
                               trovek::fri::reduction_strategies::ConstantArityBits{4, 7},
                               num_query_rounds(p.rate_bits_0, p.pow_bits_0)},
        std::move(preprocessed_columns)};
}

// Circuit 1: Poseidon, 37 routed wires, no zero knowledge, (rate_bits_1, pow_bits_1).
template <class Params>
CircuitConfig first_circuit_config(const Params& p) {
    return CircuitConfig::recursion_circuit_1(p.rate_bits_1, static_cast<std::uint32_t>(p.pow_bits_1));
}

// Circuit 2: BLAKE3-based hasher, 34 routed wires, zero knowledge, (rate_bits_2, pow_bits_2).
template <class Params>
CircuitConfig second_circuit_config(const Params& p) {
    return CircuitConfig::recursion_circuit_2(p.rate_bits_2, static_cast<std::uint32_t>(p.pow_bits_2));
}

template <class Version, class Params>
BasicFirstCircuitKey<Version> first_key(const Params& p) {
    return {p.stark_degree_bits, p.pow_bits_0, p.rate_bits_0, p.pow_bits_1, p.rate_bits_1};
}

template <class Version, class Params>
BasicSecondCircuitKey<Version> second_key(const CommonCircuitData& first, const Params& p) {
    return {first, p.pow_bits_2, p.rate_bits_2};
}

// Circuit 1's public inputs: the STARK's, the preprocessed digest, zeta, and
// the preprocessed columns at zeta and at g * zeta (two limbs each).
inline std::size_t first_circuit_public_inputs(std::size_t stark_public_inputs, std::size_t preprocessed) {
    return stark_public_inputs + DIGEST_LEN + 2 + 4 * preprocessed;
}

// Circuit 2's public inputs: circuit 1's, its constants-and-sigmas cap, its digest.
inline std::size_t second_circuit_public_inputs(std::size_t first_public_inputs) {
    return first_public_inputs + (std::size_t{1} << CAP_HEIGHT) * DIGEST_LEN + DIGEST_LEN;
}

// The builder calls of circuit 2 (verifies one proof of circuit 1), up to
// build_with_options: the inner proof targets, its public inputs re-exposed in
// order, circuit 1's cap and digest as further public inputs, the in-circuit
// PLONK verification.
inline trovek::recursion::ProofWithPublicInputsTarget add_second_circuit(CircuitBuilder& builder,
                                                                        const CommonCircuitData& first) {
    auto proof = trovek::recursion::add_virtual_proof_with_pis(builder, first);
    for (const auto& inner : proof.public_inputs) {
        const auto outer = builder.add_virtual_public_inputs(1)[0];
        builder.connect(inner, outer);
    }
    trovek::recursion::VerifierCircuitTarget verifier;
    const std::size_t cap_len = std::size_t{1} << first.config.fri_config.cap_height;
    verifier.constants_sigmas_cap.hashes.reserve(cap_len);
    for (std::size_t i = 0; i < cap_len; ++i) verifier.constants_sigmas_cap.hashes.push_back(builder.add_virtual_hash());
    for (const auto& h : verifier.constants_sigmas_cap.hashes) builder.register_public_inputs(h.elements);
    verifier.circuit_digest.elements = builder.add_virtual_public_input_arr<DIGEST_LEN>();
    trovek::recursion::verify_proof(builder, proof, verifier, first);
    return proof;
}

// Makes sure both circuits for `params` are in the cache: prover and verifier
// maps when build_prover, verifier maps only otherwise. Errors: the stage
// check, circuit 1's own build error, and the guard "First circuit verifier
// data not found in cache".
template <class Version, class Params>
platform::Status compile_circuits(const Params& params, BasicCircuitCache<Version>& cache, bool build_prover) {
    TRY(check_stage_parameters(params));
    const auto config = stark_config(params, Version::preprocessed_columns());
    const auto key1 = first_key<Version>(params);
    const bool have_first = build_prover ? cache.first_provers.contains(key1) : cache.first_verifiers.contains(key1);
    if (!have_first) {
        CircuitBuilder builder(first_circuit_config(params));
        auto target = TRY(Version::build_first_circuit(builder, config, params.stark_degree_bits));
        auto data = trovek::plonk::build::build_with_options<Poseidon>(std::move(builder), true);
        cache.first_verifiers.insert_or_assign(key1, data.verifier_data());
        if (build_prover) {
            cache.first_provers.insert_or_assign(
                key1, BasicFirstCircuitData<Version>{std::move(target), std::move(data.prover_only),
                                                     std::move(data.common)});
        }
    }
    const auto first = cache.first_verifiers.find(key1);
    if (first == cache.first_verifiers.end()) return platform::fail("First circuit verifier data not found in cache");
    auto key2 = second_key<Version>(first->second.common, params);
    const bool have_second =
        build_prover ? cache.second_provers.contains(key2) : cache.second_verifiers.contains(key2);
    if (have_second) return {};
    CircuitBuilder builder(second_circuit_config(params));
    auto target = add_second_circuit(builder, first->second.common);
    auto data = trovek::plonk::build::build_with_options<Blake3>(std::move(builder), true);
    cache.second_verifiers.insert_or_assign(
        key2, BasicVerifierCircuitWithPolynomials<Version>{data.verifier_data(),
                                                           data.prover_only.constants_sigmas_batch.polynomials});
    if (build_prover) {
        cache.second_provers.insert_or_assign(
            std::move(key2), BasicSecondCircuitData<Version>{std::move(target), std::move(data.prover_only),
                                                             std::move(data.common)});
    }
    return {};
}

namespace detail {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Pairs the circuit's public-input targets with the values, in order.
inline platform::Status set_public_inputs(trovek::iop::witness::PartialWitness& witness,
                                          std::span<const trovek::iop::target::Target> targets,
                                          std::span<const GoldilocksField> values) {
    if (targets.size() != values.size()) {
        return platform::failf("public input count mismatch: circuit has {}, got {} values", targets.size(),
                               values.size());
    }
    for (std::size_t i = 0; i < targets.size(); ++i) TRY(witness.set_target(targets[i], values[i]));
    return {};
}

inline void append_extension(std::vector<GoldilocksField>& out, const QuadraticExtension& x) {
    out.push_back(x.c0);
    out.push_back(x.c1);
}

// Circuit 2's public values: circuit 1's, then circuit 1's cap and digest.
inline std::vector<GoldilocksField> second_public_values(
    std::vector<GoldilocksField> first_values,
    const trovek::plonk::circuit_data::VerifierOnlyCircuitData<Poseidon>& first_verifier) {
    for (const auto& h : first_verifier.constants_sigmas_cap.hashes) {
        first_values.insert(first_values.end(), h.elements.begin(), h.elements.end());
    }
    first_values.insert(first_values.end(), first_verifier.circuit_digest.elements.begin(),
                        first_verifier.circuit_digest.elements.end());
    return first_values;
}

}  // namespace detail

// Circuit 1's public values: STARK public inputs, the preprocessed digest,
// zeta, the preprocessed columns at zeta, then at g * zeta.
inline std::vector<GoldilocksField> first_public_values(std::span<const GoldilocksField> stark_public_inputs,
                                                        std::span<const GoldilocksField, DIGEST_LEN> digest,
                                                        const QuadraticExtension& zeta,
                                                        std::span<const QuadraticExtension> at_zeta,
                                                        std::span<const QuadraticExtension> at_g_zeta) {
    std::vector<GoldilocksField> out(stark_public_inputs.begin(), stark_public_inputs.end());
    out.insert(out.end(), digest.begin(), digest.end());
    detail::append_extension(out, zeta);
    for (const auto& v : at_zeta) detail::append_extension(out, v);
    for (const auto& v : at_g_zeta) detail::append_extension(out, v);
    return out;
}

// Circuit 1 proved over a witness that already holds the STARK proof;
// first_values are its public values. The first proof made with the entry
// records its witness schedule.
template <class Version>
platform::Result<trovek::plonk::proof::ProofWithPublicInputs<Poseidon>> prove_first_circuit(
    BasicFirstCircuitData<Version>& first, trovek::iop::witness::PartialWitness witness,
    std::span<const GoldilocksField> first_values) {
    const auto t = detail::Clock::now();
    TRY(detail::set_public_inputs(witness, first.prover_only.public_input_targets, first_values));
    trovek::util::timing::TimingTree timing;
    auto proof = TRY(trovek::plonk::prover::prove_maybe_warmup<Poseidon>(first.prover_only, first.common,
                                                                         std::move(witness), timing));
    // Written in full only to report its size.
    std::vector<std::uint8_t> bytes;
    trovek::plonk::serialization::write_proof<Poseidon>(bytes, proof.proof, {});
    platform::log::logger(Version::LOG_TARGET)
        ->info("Recursion Circuit #1 prove time: {:.3}s || proof size: {}", detail::seconds_since(t), bytes.size());
    return proof;
}

// Circuit 2 proved over circuit 1's proof (made with circuit 1 of
// `first_common`); its public values are circuit 1's, then circuit 1's cap
// and digest from the verifier map.
template <class Version, class Params>
platform::Result<trovek::plonk::proof::ProofWithPublicInputs<Blake3>> prove_second_circuit(
    const Params& params, BasicCircuitCache<Version>& cache, const CommonCircuitData& first_common,
    const trovek::plonk::proof::ProofWithPublicInputs<Poseidon>& first_proof) {
    const auto key2 = second_key<Version>(first_common, params);
    const auto second = cache.second_provers.find(key2);
    if (second == cache.second_provers.end()) {
        return platform::failf("Second prover circuit not found in cache. Params: {}", key2.debug());
    }
    trovek::iop::witness::PartialWitness witness;
    TRY(trovek::recursion::set_proof_with_pis_target(witness, second->second.proof_target, first_proof));
    const auto key1 = first_key<Version>(params);
    const auto first_verifier = cache.first_verifiers.find(key1);
    if (first_verifier == cache.first_verifiers.end()) {
        return platform::failf("First verifier circuit not found in cache. Params: {}", key1.debug());
    }
    const auto values = detail::second_public_values(first_proof.public_inputs, first_verifier->second.verifier_only);
    TRY(detail::set_public_inputs(witness, second->second.prover_only.public_input_targets, values));
    trovek::util::timing::TimingTree timing;
    return trovek::plonk::prover::prove_maybe_warmup<Blake3>(second->second.prover_only, second->second.common,
                                                             std::move(witness), timing);
}

// Both circuits: circuit 2's proof with its 206 public inputs.
template <class Version, class Params>
platform::Result<trovek::plonk::proof::ProofWithPublicInputs<Blake3>> prove_recursion_circuits(
    const Params& params, BasicCircuitCache<Version>& cache, BasicFirstCircuitData<Version>& first,
    trovek::iop::witness::PartialWitness first_witness, std::span<const GoldilocksField> first_values) {
    const auto first_proof = TRY(prove_first_circuit(first, std::move(first_witness), first_values));
    return prove_second_circuit(params, cache, first.common, first_proof);
}

// The final proof as it leaves the system.
struct ChainProof {
    std::vector<std::uint8_t> compact_proof;
    QuadraticExtension zeta;  // canonical limbs
};

// The proof-data record of a chain proof: the six stage bytes, zeta as two
// little-endian canonical words, the compact proof.
template <class Params>
api::proof::ZKProof to_zk_proof(const Params& params, ChainProof chain) {
    api::proof::ZKProof proof;
    proof.pow_bits_0 = static_cast<std::uint8_t>(params.pow_bits_0);
    proof.pow_bits_1 = static_cast<std::uint8_t>(params.pow_bits_1);
    proof.pow_bits_2 = static_cast<std::uint8_t>(params.pow_bits_2);
    proof.rate_bits_0 = static_cast<std::uint8_t>(params.rate_bits_0);
    proof.rate_bits_1 = static_cast<std::uint8_t>(params.rate_bits_1);
    proof.rate_bits_2 = static_cast<std::uint8_t>(params.rate_bits_2);
    const std::uint64_t limbs[2] = {chain.zeta.c0.canonical(), chain.zeta.c1.canonical()};
    for (std::size_t l = 0; l < 2; ++l) {
        for (std::size_t b = 0; b < 8; ++b) proof.zeta_bytes[8 * l + b] = static_cast<std::uint8_t>(limbs[l] >> (8 * b));
    }
    proof.proof = std::move(chain.compact_proof);
    return proof;
}

// STARK -> circuit 1 -> circuit 2. columns: the trace in column form (2^
// stark_degree_bits rows); public_inputs: the STARK's; commitment: the
// public-data commitment, absorbed as the STARK's preprocessed digest.
// compile_circuits must have run in prover mode for the same parameters.
template <class Version, class Params>
platform::Result<ChainProof> prove_chain(const Params& params, BasicCircuitCache<Version>& cache,
                                         std::vector<PolynomialValues<GoldilocksField>> columns,
                                         std::span<const GoldilocksField> public_inputs,
                                         const std::array<GoldilocksField, DIGEST_LEN>& commitment,
                                         const vindra::prover::ProveOptions& options = {}) {
    using Stark = typename Version::Stark;
    TRY(check_stage_parameters(params));
    if (public_inputs.size() != Stark::PUBLIC_INPUTS) {
        return platform::failf("expected {} STARK public inputs, got {}", Stark::PUBLIC_INPUTS, public_inputs.size());
    }
    const std::size_t rows = columns.empty() ? 0 : columns[0].len();
    if (rows != std::size_t{1} << params.stark_degree_bits) {
        return platform::failf("trace has {} rows, the circuit parameters expect 2^{}", rows,
                               params.stark_degree_bits);
    }
    const auto log = platform::log::logger(Version::LOG_TARGET);
    const auto t = detail::Clock::now();
    const auto config = stark_config(params, Version::preprocessed_columns());
    std::array<GoldilocksField, Stark::PUBLIC_INPUTS> pis;
    std::copy(public_inputs.begin(), public_inputs.end(), pis.begin());
    trovek::util::timing::TimingTree stark_timing;
    auto [stark_proof, zeta] = TRY(vindra::prover::prove_and_get_zeta<Poseidon>(
        Stark{}, config, std::move(columns), pis, stark_timing, commitment, options));
    log->info("Stark #0 proof time: {:.3}s || num_rows: {}", detail::seconds_since(t), rows);

    const auto key1 = first_key<Version>(params);
    const auto first = cache.first_provers.find(key1);
    if (first == cache.first_provers.end()) {
        return platform::failf("First prover circuit not found in cache. Params: {}", key1.debug());
    }
    trovek::iop::witness::PartialWitness witness;
    TRY(Version::set_stark_proof(witness, first->second.stark_proof_target, stark_proof, params.stark_degree_bits));
    std::vector<QuadraticExtension> at_zeta, at_g_zeta;
    for (const std::size_t c : config.preprocessed_columns) {
        at_zeta.push_back(stark_proof.proof.openings.local_values.at(c));
        at_g_zeta.push_back(stark_proof.proof.openings.next_values.at(c));
    }
    const auto first_values = first_public_values(stark_proof.public_inputs, commitment, zeta, at_zeta, at_g_zeta);

    const auto first_proof = TRY(prove_first_circuit(first->second, std::move(witness), first_values));
    const auto t2 = detail::Clock::now();
    auto final_proof = TRY(prove_second_circuit(params, cache, first->second.common, first_proof));
    trovek::plonk::proof::CompactProofWithPublicInputs compact{std::move(final_proof.proof),
                                                               std::move(final_proof.public_inputs)};
    ChainProof out{compact.to_proof_bytes(), QuadraticExtension(GoldilocksField(zeta.c0.canonical()),
                                                                GoldilocksField(zeta.c1.canonical()))};
    log->info("Second recursion prove time: {:.3}s || proof size: {}", detail::seconds_since(t2),
              out.compact_proof.size());
    return out;
}

// Circuit 1's and circuit 2's verifier entries for the parameters, or the
// cache-miss error naming the missing key.
template <class Version, class Params>
platform::Result<std::pair<const trovek::plonk::circuit_data::VerifierCircuitData<Poseidon>*,
                           const BasicVerifierCircuitWithPolynomials<Version>*>>
find_verifiers(const Params& params, const BasicCircuitCache<Version>& cache) {
    const auto key1 = first_key<Version>(params);
    const auto first = cache.first_verifiers.find(key1);
    if (first == cache.first_verifiers.end()) {
        return platform::failf("First verifier circuit not found in cache. Params: {}", key1.debug());
    }
    const auto key2 = second_key<Version>(first->second.common, params);
    const auto second = cache.second_verifiers.find(key2);
    if (second == cache.second_verifiers.end()) {
        return platform::failf("Second verifier circuit not found in cache. Params: {}", key2.debug());
    }
    return std::pair{&first->second, &second->second};
}

// Checks compact proof bytes against circuit 2's expected public inputs:
// circuit 1's expected public values, then circuit 1's cap and digest from
// its verifier entry. true: verifies; false: decodes but does not verify
// (logged at debug level); error: undecodable bytes.
template <class Version>
platform::Result<bool> verify_compact(const trovek::plonk::circuit_data::VerifierCircuitData<Poseidon>& first,
                                      const BasicVerifierCircuitWithPolynomials<Version>& second,
                                      std::vector<GoldilocksField> first_values,
                                      std::span<const std::uint8_t> compact_proof_bytes) {
    auto expected = detail::second_public_values(std::move(first_values), first.verifier_only);
    const auto& verifier = second.verifier_data;
    auto compact = trovek::plonk::proof::CompactProofWithPublicInputs::from_bytes(compact_proof_bytes,
                                                                                   std::move(expected), verifier.common);
    if (!compact) return platform::failf("deserializing compact Proof failed: {}", compact.error().message());
    const auto status = std::move(*compact).verify(verifier.verifier_only, verifier.common, second.constants_sigmas_polys);
    if (!status) {
        platform::log::logger(Version::LOG_TARGET)->debug("Verification failed: {}", status.error().full_chain());
        return false;
    }
    return true;
}

// The verifier's side of one proof: the STARK public inputs and commitment it
// expects, the proof's zeta and its own preprocessed columns over all trace
// rows. Input checks come first, before the cache is read: the stage
// parameters, a zeta outside the base field (c1 != 0, so never a subgroup
// point), one column of 2^stark_degree_bits values per preprocessed index,
// the public-input count. Then the circuits are looked up, the columns
// evaluated at zeta and g * zeta, and the compact proof checked.
template <class Version, class Params>
platform::Result<bool> verify_chain(const Params& params, const BasicCircuitCache<Version>& cache,
                                    std::span<const GoldilocksField> stark_public_inputs,
                                    const std::array<GoldilocksField, DIGEST_LEN>& commitment,
                                    const QuadraticExtension& zeta,
                                    std::span<const PolynomialValues<GoldilocksField>> preprocessed,
                                    std::span<const std::uint8_t> compact_proof_bytes) {
    TRY(check_stage_parameters(params));
    if (zeta.c1.is_zero()) return platform::fail("zeta must lie strictly in the extension field (b component is zero)");
    const auto indices = Version::preprocessed_columns();
    if (preprocessed.size() != indices.size()) {
        return platform::failf("expected {} preprocessed columns, got {}", indices.size(), preprocessed.size());
    }
    const std::size_t n = std::size_t{1} << params.stark_degree_bits;
    for (const auto& column : preprocessed) {
        if (column.len() != n) {
            return platform::failf("preprocessed column has {} values, the trace has {} rows", column.len(), n);
        }
    }
    if (stark_public_inputs.size() != Version::Stark::PUBLIC_INPUTS) {
        return platform::failf("expected {} STARK public inputs, got {}", Version::Stark::PUBLIC_INPUTS,
                               stark_public_inputs.size());
    }
    const auto [first, second] = TRY(find_verifiers(params, cache));
    const auto [at_zeta, at_g_zeta] =
        vindra::verifier::eval_columns_at_zeta_and_next(preprocessed, zeta, params.stark_degree_bits);
    auto first_values = first_public_values(stark_public_inputs, commitment, zeta, at_zeta, at_g_zeta);
    return verify_compact(*first, *second, std::move(first_values), compact_proof_bytes);
}

}  // namespace holvex::circuit::circuit_utils
