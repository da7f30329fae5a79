// Zero-knowledge verification of proof versions 2 and 3, in the order of its
// steps: everything that needs no circuit is checked first, so that a bad
// statement or header is refused before any circuit is built.
#include "holvex/api/verify/verify_block.hpp"

#include "holvex/api/compiled_params.hpp"
#include "holvex/api/sanity_checks.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "holvex/circuit/lumra_stark.hpp"

namespace holvex::api::verify {

using circuit::lumra_circuit::field_words;
using circuit::lumra_circuit::LumraCircuitParams;
using circuit::lumra_circuit::LumraRecursion;
using circuit::lumra_circuit::LumraVerifierPIs;

platform::Result<std::pair<LumraCircuitParams, LumraVerifierPIs>> prepare_verification(
    const proof::PublicProofParams& params, const proof::ZKProof& zk, std::optional<std::uint32_t> nbits_override) {
    // 1-2. The statement and its jackpot hash.
    TRY(sanity_checks::public_params_sanity_check(params));
    TRY(sanity_checks::check_jackpot_against_nbits(params, nbits_override.has_value(), nbits_override.value_or(0)));

    // 3. The proof's stage parameters for this job.
    const proof_utils::CompiledPublicParams compiled = params.compile();
    LumraCircuitParams circuit_params;
    circuit_params.stark_degree_bits = TRY(circuit::lumra_program::degree_bits(compiled));
    circuit_params.pow_bits_0 = zk.pow_bits_0;
    circuit_params.pow_bits_1 = zk.pow_bits_1;
    circuit_params.pow_bits_2 = zk.pow_bits_2;
    circuit_params.rate_bits_0 = zk.rate_bits_0;
    circuit_params.rate_bits_1 = zk.rate_bits_1;
    circuit_params.rate_bits_2 = zk.rate_bits_2;
    TRY(circuit_params.sanity_check(compiled));

    // 4. A zeta in the base field would let the out-of-domain check collapse
    // onto the trace domain's field.
    const auto zeta = TRY(zk.zeta());
    if (zeta.c1.is_zero()) return platform::fail("zeta must lie strictly in the extension field (b component is zero)");

    // 5-7. The verifier's public values.
    LumraVerifierPIs pis;
    pis.job_key = field_words(compiled.job_key);
    pis.seed_2 = field_words(compiled.seeds.second);
    pis.hash_a = field_words(params.hash_a);
    pis.hash_b = field_words(params.hash_b);
    if (params.moe) pis.hash_routing = field_words(params.moe->hash_routing);
    pis.jackpot_hash = field_words(params.hash_jackpot);
    pis.public_data_commitment = TRY(params.public_data_commitment(circuit_params));
    pis.zeta = zeta;
    pis.preprocessed_columns = TRY(circuit::lumra_stark::LumraStark::preprocessed_columns(compiled));
    return std::pair{circuit_params, std::move(pis)};
}

platform::Status verify_block(const proof::PublicProofParams& params, const proof::ZKProof& zk,
                              circuit::circuit_utils::CircuitCache& cache) {
    auto [circuit_params, pis] = TRY(prepare_verification(params, zk, std::nullopt));
    TRY(LumraRecursion::compile_circuits(circuit_params, cache, false));
    const bool valid = TRY(LumraRecursion::verify(circuit_params, cache, std::move(pis), zk.proof));
    if (!valid) return platform::fail("Proof Invalid");
    return {};
}

}  // namespace holvex::api::verify
