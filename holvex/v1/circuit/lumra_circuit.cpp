// The version-1 recursion over the generic two-stage chain.
#include "holvex/v1/circuit/lumra_circuit.hpp"

#include <utility>

#include "holvex/circuit/recursion_chain.hpp"
#include "vindra/prover.hpp"

namespace holvex::v1::circuit::lumra_circuit {

namespace chain = holvex::circuit::circuit_utils;
using Version = LumraRecursionVersion;

std::vector<F> LumraVerifierPIs::stark_public_inputs() const {
    std::vector<F> out;
    out.reserve(lumra_layout::PUBLIC_INPUTS);
    for (const Word8* block : {&job_key, &jackpot_key, &hash_a, &hash_b, &hash_jackpot}) {
        out.insert(out.end(), block->begin(), block->end());
    }
    return out;
}

platform::Status LumraRecursion::compile_circuits(const LumraCircuitParams& params, circuit_utils::CircuitCache& cache,
                                                  bool build_prover) {
    return chain::compile_circuits<Version>(params, cache, build_prover);
}

platform::Result<holvex::api::proof::ZKProof> LumraRecursion::prove(const LumraCircuitParams& params,
                                                                    circuit_utils::CircuitCache& cache,
                                                                    ProverInput input) {
    // One column per pool task; the rows go as soon as the columns exist.
    auto columns = vindra::prover::trace_rows_to_poly_values<lumra_layout::COLUMNS>(std::span(input.rows));
    input.rows = {};
    auto proved = TRY(chain::prove_chain<Version>(params, cache, std::move(columns), input.public_inputs,
                                                  input.public_data_commitment));
    holvex::api::proof::ZKProof proof;
    proof.pow_bits_0 = static_cast<std::uint8_t>(params.pow_bits_0);
    proof.pow_bits_1 = static_cast<std::uint8_t>(params.pow_bits_1);
    proof.pow_bits_2 = static_cast<std::uint8_t>(params.pow_bits_2);
    proof.rate_bits_0 = static_cast<std::uint8_t>(params.rate_bits_0);
    proof.rate_bits_1 = static_cast<std::uint8_t>(params.rate_bits_1);
    proof.rate_bits_2 = static_cast<std::uint8_t>(params.rate_bits_2);
    const std::uint64_t limbs[2] = {proved.zeta.c0.canonical(), proved.zeta.c1.canonical()};
    for (std::size_t l = 0; l < 2; ++l) {
        for (std::size_t b = 0; b < 8; ++b) proof.zeta_bytes[8 * l + b] = static_cast<std::uint8_t>(limbs[l] >> (8 * b));
    }
    proof.proof = std::move(proved.compact_proof);
    return proof;
}

platform::Result<bool> LumraRecursion::verify(const LumraCircuitParams& params, const circuit_utils::CircuitCache& cache,
                                              LumraVerifierPIs inputs, std::span<const std::uint8_t> proof_bytes) {
    std::vector<trovek::field::PolynomialValues<F>> columns;
    columns.reserve(inputs.preprocessed_values.size());
    for (auto& values : inputs.preprocessed_values) columns.emplace_back(std::move(values));
    return chain::verify_chain<Version>(params, cache, inputs.stark_public_inputs(), inputs.public_data_commitment,
                                        inputs.zeta, columns, proof_bytes);
}

}  // namespace holvex::v1::circuit::lumra_circuit
