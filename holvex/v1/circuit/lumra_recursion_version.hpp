// What version 1 puts into the generic two-stage recursion
// (holvex/circuit/recursion_chain.hpp): the version-1 mining STARK without a
// job (1330 columns, 40 public inputs), its preprocessed columns 11, 61, 89
// and 1187, circuit 1's build sequence, and the witness writer of a STARK
// proof. Everything else (stage configurations, circuit 2, the cache maps,
// proving and verifying) is the generic layer's, instantiated with this
// policy, so every version-1 cache type is distinct from the later versions'.
#pragma once

#include <cstddef>
#include <vector>

#include "holvex/v1/circuit/lumra_stark.hpp"
#include "platform/error.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/config.hpp"
#include "vindra/config.hpp"
#include "vindra/proof.hpp"
#include "vindra/proof_target.hpp"

namespace holvex::v1::circuit::lumra_circuit {

struct LumraRecursionVersion {
    using Stark = lumra_stark::LumraStark;
    using StarkProofTarget = vindra::proof::StarkProofWithPublicInputsTarget;
    static constexpr const char* LOG_TARGET = "holvex::v1::circuit::lumra_circuit";

    static std::vector<std::size_t> preprocessed_columns();

    // Circuit 1 up to build_with_options, in this order: the STARK proof
    // targets; each of the 40 STARK public inputs re-exposed as a public
    // input; the commitment (4 public inputs); zeta (2); the preprocessed
    // columns at zeta, then at g zeta (8 + 8); the in-circuit verification of
    // the STARK proof against them; zeta tied to the verifier's zeta. 62
    // public inputs.
    static platform::Result<StarkProofTarget> build_first_circuit(trovek::plonk::circuit_builder::CircuitBuilder& builder,
                                                                  const vindra::config::StarkConfig& config,
                                                                  std::size_t degree_bits);

    static platform::Status set_stark_proof(
        trovek::iop::witness::PartialWitness& witness, const StarkProofTarget& target,
        const vindra::proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>& proof,
        std::size_t degree_bits);
};

}  // namespace holvex::v1::circuit::lumra_circuit
