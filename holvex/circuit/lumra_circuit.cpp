// The recursion of proof versions 2 and 3 over the generic two-stage chain.
#include "holvex/circuit/lumra_circuit.hpp"

#include <utility>

#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/circuit/recursion_chain.hpp"

namespace holvex::circuit::lumra_circuit {

using Version = LumraRecursionVersion;

// For bytes 01 02 03 04 the first word is 0x04030201; every word is below 2^32 and so below the
// Goldilocks modulus, and it enters the field unchanged.
std::array<GoldilocksField, 8> field_words(const std::array<std::uint8_t, 32>& bytes) {
    std::array<GoldilocksField, 8> out;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint32_t w = 0;
        for (std::size_t b = 0; b < 4; ++b) w |= std::uint32_t{bytes[4 * i + b]} << (8 * b);
        out[i] = GoldilocksField(w);
    }
    return out;
}

std::vector<GoldilocksField> LumraVerifierPIs::stark_public_inputs() const {
    std::vector<GoldilocksField> out;
    out.reserve(lumra_stark::LumraStark::PUBLIC_INPUTS);
    const std::array<GoldilocksField, 8> zeros{};
    // The fixed order puts the blocks at offsets 0, 8, 16, 24, 32 and 40. An absent routing hash
    // still fills 32..39 with zeros, so the jackpot hash always lands at 40, where the AIR binds
    // it.
    for (const auto* block : {&job_key, &seed_2, &hash_a, &hash_b, hash_routing ? &*hash_routing : &zeros, &jackpot_hash}) {
        out.insert(out.end(), block->begin(), block->end());
    }
    return out;
}

platform::Status LumraRecursion::compile_circuits(const LumraCircuitParams& params, circuit_utils::CircuitCache& cache,
                                                  bool build_prover) {
    return circuit_utils::compile_circuits<Version>(params, cache, build_prover);
}

platform::Result<api::proof::ZKProof> LumraRecursion::prove(const LumraCircuitParams& params,
                                                             circuit_utils::CircuitCache& cache,
                                                             std::vector<TraceRow> rows,
                                                             const std::vector<GoldilocksField>& public_inputs,
                                                             const std::array<GoldilocksField, 4>& public_data_commitment) {
    auto columns = lumra_trace::to_columns(rows);
    // Dropping the row storage here leaves only the column copy alive while the long proving chain
    // runs.
    rows = {};
    // TRY passes any chain failure back unchanged; only a finished chain is packed into the proof
    // record.
    auto chain = TRY(circuit_utils::prove_chain<Version>(params, cache, std::move(columns), public_inputs,
                                                         public_data_commitment));
    return circuit_utils::to_zk_proof(params, std::move(chain));
}

platform::Result<bool> LumraRecursion::verify(const LumraCircuitParams& params, const circuit_utils::CircuitCache& cache,
                                              LumraVerifierPIs public_inputs,
                                              std::span<const std::uint8_t> compact_proof_bytes) {
    // Only the 48 STARK values are rebuilt from the record; the commitment, zeta and preprocessed
    // columns go to the chain as they are.
    const auto stark_public_inputs = public_inputs.stark_public_inputs();
    return circuit_utils::verify_chain<Version>(params, cache, stark_public_inputs,
                                                public_inputs.public_data_commitment, public_inputs.zeta,
                                                public_inputs.preprocessed_columns, compact_proof_bytes);
}

}  // namespace holvex::circuit::lumra_circuit
