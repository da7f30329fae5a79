// Version-1 zero-knowledge verification.
#include "holvex/v1/api/verify_block.hpp"

#include "holvex/circuit/lumra_circuit.hpp"
#include "holvex/v1/api/sanity_checks.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"

namespace holvex::v1::api::verify {

using holvex::circuit::lumra_circuit::field_words;

platform::Result<std::pair<LumraCircuitParams, LumraVerifierPIs>> prepare_verification(
    const proof::PublicProofParams& statement, const proof::ZKProof& proof, bool use_override, std::uint32_t nbits) {
    // Both of these checks read only the public statement, so a bad statement fails before
    // anything is compiled or decoded from the proof.
    TRY(sanity_checks::public_params_sanity_check(statement));
    TRY(sanity_checks::check_jackpot_difficulty_with_nbits(statement, use_override, nbits));
    const proof_utils::CompiledPublicParams compiled = statement.compile().compiled;
    const std::size_t degree_bits = TRY(circuit::lumra_circuit::stark_degree_bits(compiled));
    // The recursion parameters join the statement's degree bits with the proof's stage bytes, and
    // sanity_check then ties them back to the compiled statement.
    const LumraCircuitParams params = LumraCircuitParams::from_stage_bytes(degree_bits, proof.stage_bytes());
    TRY(params.sanity_check(compiled));

    const auto zeta = TRY(proof.zeta());
    // A zeta whose c1 component is zero lies in the base field and is rejected.
    if (zeta.c1.is_zero()) return platform::fail("zeta must lie strictly in the extension field (b component is zero)");

    LumraVerifierPIs inputs;
    inputs.public_data_commitment = statement.public_data_commitment(params);
    auto columns = TRY(circuit::lumra_stark::LumraStark::preprocessed_columns(compiled));
    inputs.preprocessed_values.reserve(columns.size());
    // Only each column's value vector is kept, moved rather than copied into the verifier inputs.
    for (auto& column : columns) inputs.preprocessed_values.push_back(std::move(column.values));
    inputs.job_key = field_words(compiled.job_key);
    // The jackpot key is the second noise seed, the same key verify_plain_proof uses when it
    // recomputes the jackpot hash.
    inputs.jackpot_key = field_words(compiled.noise_seeds.second);
    inputs.hash_a = field_words(statement.hash_a);
    inputs.hash_b = field_words(statement.hash_b);
    inputs.hash_jackpot = field_words(statement.hash_jackpot);
    inputs.zeta = zeta;
    return std::pair{params, std::move(inputs)};
}

platform::Status verify_prepared(const LumraCircuitParams& params, LumraVerifierPIs inputs, const proof::ZKProof& proof,
                                 CircuitCache& cache) {
    // The verifier circuits for these parameters must be in the cache before verify reads them
    // from it.
    TRY(circuit::lumra_circuit::LumraRecursion::compile_circuits(params, cache, false));
    const bool verified =
        TRY(circuit::lumra_circuit::LumraRecursion::verify(params, cache, std::move(inputs), proof.proof));
    // A proof that decodes but is rejected gives false and becomes "Proof Invalid"; decode
    // failures return earlier through TRY with their own message.
    if (!verified) return platform::fail("Proof Invalid");
    return {};
}

platform::Status verify_block(const proof::PublicProofParams& statement, const proof::ZKProof& proof,
                              CircuitCache& cache) {
    // With use_override false, the 0 passed for nbits is ignored and the header's nbits sets the
    // target.
    auto [params, inputs] = TRY(prepare_verification(statement, proof, false, 0));
    return verify_prepared(params, std::move(inputs), proof, cache);
}

}  // namespace holvex::v1::api::verify
