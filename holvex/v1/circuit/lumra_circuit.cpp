// Version-1 recursion: compile, prove and verify.
#include "holvex/v1/circuit/lumra_circuit.hpp"

namespace holvex::v1::circuit::lumra_circuit {

platform::Status LumraRecursion::compile_circuits(const LumraCircuitParams&, circuit_utils::CircuitCache&, bool) {
    return platform::fail("version-1 recursion circuits are not available in this build");
}

platform::Result<holvex::api::proof::ZKProof> LumraRecursion::prove(const LumraCircuitParams&,
                                                                    circuit_utils::CircuitCache&, ProverInput) {
    return platform::fail("version-1 recursion circuits are not available in this build");
}

platform::Result<bool> LumraRecursion::verify(const LumraCircuitParams&, const circuit_utils::CircuitCache&,
                                              LumraVerifierPIs, std::span<const std::uint8_t>) {
    return platform::fail("version-1 recursion circuits are not available in this build");
}

}  // namespace holvex::v1::circuit::lumra_circuit
