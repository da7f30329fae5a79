// Circuit 1 of proof versions 2 and 3. Its builder calls, their order and
// the public-input order fix the verifier data of both recursion circuits.
#include "holvex/circuit/lumra_recursion_version.hpp"

#include "vindra/recursive_verifier.hpp"

namespace holvex::circuit::lumra_circuit {

using trovek::iop::ext_target::ExtensionTarget;

namespace {
// Each call appends exactly two public inputs and reads them as the two limbs of one extension
// element, in limb order.
ExtensionTarget public_extension(trovek::plonk::circuit_builder::CircuitBuilder& builder) {
    const auto t = builder.add_virtual_public_inputs(2);
    return ExtensionTarget{{t[0], t[1]}};
}
}  // namespace

platform::Result<LumraRecursionVersion::StarkProofTarget> LumraRecursionVersion::build_first_circuit(
    trovek::plonk::circuit_builder::CircuitBuilder& builder, const vindra::config::StarkConfig& config,
    std::size_t degree_bits) {
    const Stark stark;
    // The proof targets take their shape from the STARK, the config and degree_bits. Their
    // public-input count is checked before anything is exposed.
    auto proof = vindra::recursive_verifier::add_virtual_stark_proof_with_pis(builder, stark, config, degree_bits, 0);
    if (proof.public_inputs.size() != Stark::PUBLIC_INPUTS) {
        return platform::failf("ensure_eq failed: left = {}, right = {}", proof.public_inputs.size(),
                               Stark::PUBLIC_INPUTS);
    }
    // Each STARK public input gets its own outer public input, tied to it by connect. The outer
    // circuit's first public inputs therefore mirror the STARK's, in the same order.
    for (const auto& inner : proof.public_inputs) {
        const auto outer = builder.add_virtual_public_inputs(1)[0];
        builder.connect(inner, outer);
    }
    vindra::recursive_verifier::PreprocessedDataTarget preprocessed;
    // After the STARK's inputs come the four digest elements, then zeta's two limbs, then two
    // limbs per preprocessed column at zeta, then the same at g·zeta. With five columns that is 48
    // + 4 + 2 + 10 + 10 = 74.
    const auto digest = builder.add_virtual_public_input_arr<4>();
    preprocessed.preprocessed_digest.assign(digest.begin(), digest.end());
    const ExtensionTarget zeta = public_extension(builder);
    const std::size_t count = config.preprocessed_columns.size();
    for (std::size_t i = 0; i < count; ++i) preprocessed.evals_at_zeta.push_back(public_extension(builder));
    for (std::size_t i = 0; i < count; ++i) preprocessed.evals_at_g_zeta.push_back(public_extension(builder));
    // The verifier returns the zeta it derives in-circuit. Tying both limbs to the public zeta
    // forces the exposed value to equal the derived one.
    const ExtensionTarget in_circuit_zeta =
        vindra::recursive_verifier::verify_stark_proof_circuit(builder, stark, proof, config, std::nullopt, preprocessed);
    builder.connect(zeta.limbs[0], in_circuit_zeta.limbs[0]);
    builder.connect(zeta.limbs[1], in_circuit_zeta.limbs[1]);
    return proof;
}

platform::Status LumraRecursionVersion::set_stark_proof(
    trovek::iop::witness::PartialWitness& witness, const StarkProofTarget& target,
    const vindra::proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>& proof,
    std::size_t degree_bits) {
    // Fills the targets made by build_first_circuit from a native proof, using the degree_bits
    // given here.
    return vindra::recursive_verifier::set_stark_proof_with_pis_target(witness, target, proof, degree_bits);
}

}  // namespace holvex::circuit::lumra_circuit
