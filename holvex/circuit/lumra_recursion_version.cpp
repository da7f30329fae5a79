// Circuit 1 of proof versions 2 and 3.
#include "holvex/circuit/lumra_recursion_version.hpp"

namespace holvex::circuit::lumra_circuit {

platform::Result<LumraRecursionVersion::StarkProofTarget> LumraRecursionVersion::build_first_circuit(
    trovek::plonk::circuit_builder::CircuitBuilder&, const vindra::config::StarkConfig&, std::size_t) {
    return platform::fail("in-circuit STARK verification is not available in this build");
}

platform::Status LumraRecursionVersion::set_stark_proof(
    trovek::iop::witness::PartialWitness&, const StarkProofTarget&,
    const vindra::proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>&, std::size_t) {
    return platform::fail("in-circuit STARK verification is not available in this build");
}

}  // namespace holvex::circuit::lumra_circuit
