// Circuit 1 of version 1.
#include "holvex/v1/circuit/lumra_recursion_version.hpp"

namespace holvex::v1::circuit::lumra_circuit {

std::vector<std::size_t> LumraRecursionVersion::preprocessed_columns() {
    const auto columns = lumra_layout::preprocessed_indices();
    return {columns.begin(), columns.end()};
}

platform::Result<LumraRecursionVersion::StarkProofTarget> LumraRecursionVersion::build_first_circuit(
    trovek::plonk::circuit_builder::CircuitBuilder&, const vindra::config::StarkConfig&, std::size_t) {
    return platform::fail("in-circuit STARK verification is not available in this build");
}

platform::Status LumraRecursionVersion::set_stark_proof(
    trovek::iop::witness::PartialWitness&, const StarkProofTarget&,
    const vindra::proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>&, std::size_t) {
    return platform::fail("in-circuit STARK verification is not available in this build");
}

}  // namespace holvex::v1::circuit::lumra_circuit
