// The two-stage recursion of proof versions 2 and 3: the mining STARK proof
// is verified by recursion circuit 1 (Poseidon), whose proof is verified by
// recursion circuit 2 (BLAKE3-based hasher, zero knowledge); only circuit 2's
// compact proof leaves the system. The circuits come from the cache
// (circuit_utils.hpp), built by compile_circuits; prove and verify expect
// them there for the same parameters.
//
// Final proof's public inputs (206): the 48 STARK public inputs (job key,
// second seed, hash A, hash B, routing hash or zeros, jackpot hash), the
// public-data commitment (4), zeta (2), the preprocessed columns 11, 45, 67,
// 95, 1193 at zeta (10) and at g * zeta (10), circuit 1's constants-and-sigmas
// cap (128) and circuit 1's digest (4).
//
// Logs under holvex::circuit::lumra_circuit: three info records per proof,
// a debug record for a rejected proof.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "holvex/api/zk_proof.hpp"
#include "holvex/circuit/circuit_utils.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace holvex::circuit::lumra_circuit {

using trovek::field::GoldilocksField;
using utils::row_view::TraceRow;

inline constexpr std::size_t FIRST_CIRCUIT_PUBLIC_INPUTS = 74;
inline constexpr std::size_t SECOND_CIRCUIT_PUBLIC_INPUTS = 206;

// A 32-byte value (hash or key) as the proof system carries it: word i is
// the little-endian 32-bit integer of bytes 4i..4i+3.
std::array<GoldilocksField, 8> field_words(const std::array<std::uint8_t, 32>& bytes);

// The public values of one proof as the verifier rebuilds them. Each 32-byte
// value is eight 32-bit little-endian words.
struct LumraVerifierPIs {
    std::array<GoldilocksField, 8> job_key{};
    std::array<GoldilocksField, 8> seed_2{};  // key of the jackpot hash
    std::array<GoldilocksField, 8> hash_a{};
    std::array<GoldilocksField, 8> hash_b{};
    std::optional<std::array<GoldilocksField, 8>> hash_routing;  // zeros in the proof when absent
    std::array<GoldilocksField, 8> jackpot_hash{};
    std::array<GoldilocksField, 4> public_data_commitment{};
    trovek::field::QuadraticExtension zeta;
    // Columns 11, 45, 67, 95, 1193 over all 2^stark_degree_bits rows.
    std::vector<trovek::field::PolynomialValues<GoldilocksField>> preprocessed_columns;

    // The 48 STARK public inputs in their order.
    std::vector<GoldilocksField> stark_public_inputs() const;
};

struct LumraRecursion {
    // Makes sure both circuits for `params` are cached: prover and verifier
    // maps when build_prover, verifier maps only otherwise. Stage parameters
    // outside the admissible set (or a degree the verifier circuits do not
    // support) are refused before anything is built.
    [[nodiscard]] static platform::Status compile_circuits(const LumraCircuitParams& params,
                                                           circuit_utils::CircuitCache& cache, bool build_prover);

    // STARK -> circuit 1 -> circuit 2: the compact proof, zeta (canonical) and
    // the six stage bytes. rows: 2^stark_degree_bits trace rows (consumed);
    // public_inputs: the 48 STARK public inputs; public_data_commitment: the
    // STARK's preprocessed digest. Needs compile_circuits in prover mode.
    [[nodiscard]] static platform::Result<api::proof::ZKProof> prove(
        const LumraCircuitParams& params, circuit_utils::CircuitCache& cache, std::vector<TraceRow> rows,
        const std::vector<GoldilocksField>& public_inputs,
        const std::array<GoldilocksField, 4>& public_data_commitment);

    // true: the compact proof verifies against the 206 expected public inputs;
    // false: it decodes but does not verify; error: bad inputs (checked before
    // the cache is read), missing circuits, or bytes that do not decode
    // ("deserializing compact Proof failed: IoError"). Never throws on
    // hostile bytes.
    [[nodiscard]] static platform::Result<bool> verify(const LumraCircuitParams& params,
                                                       const circuit_utils::CircuitCache& cache,
                                                       LumraVerifierPIs public_inputs,
                                                       std::span<const std::uint8_t> compact_proof_bytes);
};

}  // namespace holvex::circuit::lumra_circuit
