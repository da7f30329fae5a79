// Circuit 1 of version 1.
//
// The in-circuit STARK verifier's steps (preprocessed openings tied to the
// public evaluations, the transcript from a zero-state challenger with the
// public inputs first, the lookup-shape check, the degree-derived n, zeta^n,
// Z_H(zeta) and subgroup generator, the constraints at zeta against the
// quotient chunks, the range split of n - 1 and the FRI check) are exactly
// the builder calls that version 1 makes, in its order, so this build calls
// the framework's verifier rather than repeating it; the recursion tests
// compare the result against the version-1 sequence written out step by step.
#include "holvex/v1/circuit/lumra_recursion_version.hpp"

#include <optional>

#include "vindra/recursive_verifier.hpp"

namespace holvex::v1::circuit::lumra_circuit {

namespace rv = vindra::recursive_verifier;
using trovek::iop::ext_target::ExtensionTarget;
using trovek::iop::target::Target;

std::vector<std::size_t> LumraRecursionVersion::preprocessed_columns() {
    const auto columns = lumra_layout::preprocessed_indices();
    return {columns.begin(), columns.end()};
}

platform::Result<LumraRecursionVersion::StarkProofTarget> LumraRecursionVersion::build_first_circuit(
    trovek::plonk::circuit_builder::CircuitBuilder& builder, const vindra::config::StarkConfig& config,
    std::size_t degree_bits) {
    const Stark stark{};
    auto proof = rv::add_virtual_stark_proof_with_pis(builder, stark, config, degree_bits, 0);
    for (const Target inner : proof.public_inputs) {
        const Target outer = builder.add_virtual_public_inputs(1)[0];
        builder.connect(inner, outer);
    }

    rv::PreprocessedDataTarget data;
    const auto digest = builder.add_virtual_public_input_arr<4>();
    data.preprocessed_digest.assign(digest.begin(), digest.end());
    const ExtensionTarget zeta_public = builder.add_virtual_extension_target();
    builder.register_public_inputs(zeta_public.limbs);
    for (auto* evals : {&data.evals_at_zeta, &data.evals_at_g_zeta}) {
        for (std::size_t i = 0; i < config.preprocessed_columns.size(); ++i) {
            const ExtensionTarget e = builder.add_virtual_extension_target();
            builder.register_public_inputs(e.limbs);
            evals->push_back(e);
        }
    }

    const ExtensionTarget zeta = rv::verify_stark_proof_circuit(builder, stark, proof, config, std::nullopt, data);
    builder.connect(zeta_public[0], zeta[0]);
    builder.connect(zeta_public[1], zeta[1]);
    return proof;
}

platform::Status LumraRecursionVersion::set_stark_proof(
    trovek::iop::witness::PartialWitness& witness, const StarkProofTarget& target,
    const vindra::proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>& proof,
    std::size_t degree_bits) {
    return rv::set_stark_proof_with_pis_target(witness, target, proof, degree_bits);
}

}  // namespace holvex::v1::circuit::lumra_circuit
