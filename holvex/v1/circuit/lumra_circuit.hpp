// Version-1 recursion: the mining STARK proved, verified by recursion circuit
// 1 (Poseidon), whose proof is verified by recursion circuit 2 (BLAKE3-based
// hasher, zero knowledge); circuit 2's compact proof is what leaves the
// system. The circuits live in the version-1 CircuitCache.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/api/zk_proof.hpp"
#include "holvex/v1/circuit/circuit_utils.hpp"
#include "holvex/v1/circuit/lumra_circuit_params.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/utils/row_view.hpp"
#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace holvex::v1::circuit::lumra_circuit {

using F = trovek::field::GoldilocksField;
using Word8 = std::array<F, 8>;

// Circuit 1's public inputs: the 40 STARK public inputs, the commitment (4),
// zeta (2), the four preprocessed columns at zeta (8) and at g zeta (8).
inline constexpr std::size_t CIRCUIT1_PUBLIC_INPUTS = 62;
// Circuit 2's: circuit 1's, then circuit 1's constants-and-sigmas cap (32
// digests of four) and its circuit digest (4).
inline constexpr std::size_t CIRCUIT2_PUBLIC_INPUTS = 194;

// The verifier's public values, rebuilt from the public data alone (and the
// zeta of the proof data).
struct LumraVerifierPIs {
    // Columns 11, 61, 89, 1187 on every trace row, in this order.
    std::vector<std::vector<F>> preprocessed_values;
    Word8 job_key{};
    Word8 jackpot_key{};  // the second noise seed, which keys the jackpot hash
    Word8 hash_a{};
    Word8 hash_b{};
    Word8 hash_jackpot{};
    std::array<F, 4> public_data_commitment{};
    trovek::field::QuadraticExtension zeta;

    // The STARK's 40 public inputs: the five words in the order above.
    std::vector<F> stark_public_inputs() const;
};

// What the prover hands over: the trace (consumed), the STARK's 40 public
// inputs and the public-data commitment (the STARK's preprocessed digest).
struct ProverInput {
    std::vector<utils::row_view::TraceRow> rows;
    std::array<F, lumra_layout::PUBLIC_INPUTS> public_inputs{};
    std::array<F, 4> public_data_commitment{};
};

// Stateless; every operation needs the caller's exclusive hold of the cache.
struct LumraRecursion {
    // Makes sure the cache holds both circuits for `params`: the prover
    // entries (and the verifier entries) when build_prover, else the verifier
    // entries only. Rates must be non-zero (sanity_check guarantees it).
    static platform::Status compile_circuits(const LumraCircuitParams& params, circuit_utils::CircuitCache& cache,
                                             bool build_prover);
    // STARK -> circuit 1 -> circuit 2; the record carries the compact proof,
    // the canonical zeta and the six stage bytes. Needs the prover entries.
    static platform::Result<holvex::api::proof::ZKProof> prove(const LumraCircuitParams& params,
                                                               circuit_utils::CircuitCache& cache, ProverInput input);
    // true (verified), false (decodes but does not verify) or an error
    // (missing circuits, undecodable bytes). Needs the verifier entries.
    static platform::Result<bool> verify(const LumraCircuitParams& params, const circuit_utils::CircuitCache& cache,
                                         LumraVerifierPIs inputs, std::span<const std::uint8_t> proof_bytes);
};

}  // namespace holvex::v1::circuit::lumra_circuit
