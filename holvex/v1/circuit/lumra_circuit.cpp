// The version-1 recursion over the generic two-stage chain.
#include "holvex/v1/circuit/lumra_circuit.hpp"

#include <utility>

#include "holvex/circuit/recursion_chain.hpp"
#include "vindra/prover.hpp"

namespace holvex::v1::circuit::lumra_circuit {

namespace chain = holvex::circuit::circuit_utils;
using Version = LumraRecursionVersion;

// Concatenates the five 8-value words into 40 values, in the order of the layout's public-input
// blocks: job key at 0, jackpot key at 8, hash A at 16, hash B at 24 and jackpot hash at 32.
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
    // Only forwards to the generic chain with this version's type, which selects the version-1
    // cache entry types.
    return chain::compile_circuits<Version>(params, cache, build_prover);
}

platform::Result<holvex::api::proof::ZKProof> LumraRecursion::prove(const LumraCircuitParams& params,
                                                                    circuit_utils::CircuitCache& cache,
                                                                    ProverInput input) {
    // One column per pool task; the rows go as soon as the columns exist.
    auto columns = vindra::prover::trace_rows_to_poly_values<lumra_layout::COLUMNS>(std::span(input.rows));
    // The rows are emptied once they are converted; from here on the chain sees only the column
    // form.
    input.rows = {};
    // Any stage failure returns its error here, before a proof record is built.
    auto proved = TRY(chain::prove_chain<Version>(params, cache, std::move(columns), input.public_inputs,
                                                  input.public_data_commitment));
    return chain::to_zk_proof(params, std::move(proved));
}

platform::Result<bool> LumraRecursion::verify(const LumraCircuitParams& params, const circuit_utils::CircuitCache& cache,
                                              LumraVerifierPIs inputs, std::span<const std::uint8_t> proof_bytes) {
    // Moves each preprocessed column's row values into a polynomial-values column, keeping the
    // layout's preprocessed order (columns 11, 61, 89, 1187) in which the public data rebuilt
    // them.
    std::vector<trovek::field::PolynomialValues<F>> columns;
    columns.reserve(inputs.preprocessed_values.size());
    for (auto& values : inputs.preprocessed_values) columns.emplace_back(std::move(values));
    return chain::verify_chain<Version>(params, cache, inputs.stark_public_inputs(), inputs.public_data_commitment,
                                        inputs.zeta, columns, proof_bytes);
}

}  // namespace holvex::v1::circuit::lumra_circuit
