// What the recursion of proof versions 2 and 3 puts into the generic
// two-stage recursion (recursion_chain.hpp): the mining STARK without job
// data, its preprocessed columns, circuit 1's exact build sequence over the
// in-circuit STARK verifier, and the witness writer of a STARK proof.
#pragma once

#include <cstddef>
#include <vector>

#include "holvex/circuit/lumra_stark.hpp"
#include "platform/error.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/config.hpp"
#include "vindra/config.hpp"
#include "vindra/proof.hpp"
#include "vindra/proof_target.hpp"

namespace holvex::circuit::lumra_circuit {

struct LumraRecursionVersion {
    using Stark = lumra_stark::LumraStark;
    using StarkProofTarget = vindra::proof::StarkProofWithPublicInputsTarget;
    static constexpr const char* LOG_TARGET = "holvex::circuit::lumra_circuit";

    // 11, 45, 67, 95, 1193.
    static std::vector<std::size_t> preprocessed_columns() { return lumra_stark::LumraStark::preprocessed_indices(); }

    // Circuit 1 up to build_with_options: the STARK proof targets, the 48
    // STARK public inputs re-exposed, the preprocessed digest, zeta, the
    // preprocessed columns at zeta and at g * zeta (74 public inputs), the
    // in-circuit STARK verification, zeta tied to its public inputs. Error:
    // "ensure_eq failed: left = {}, right = {}" when the proof targets do not
    // carry 48 public inputs (a guard; nothing is built into the cache).
    static platform::Result<StarkProofTarget> build_first_circuit(trovek::plonk::circuit_builder::CircuitBuilder& builder,
                                                                  const vindra::config::StarkConfig& config,
                                                                  std::size_t degree_bits);

    static platform::Status set_stark_proof(
        trovek::iop::witness::PartialWitness& witness, const StarkProofTarget& target,
        const vindra::proof::StarkProofWithPublicInputs<trovek::plonk::config::PoseidonGoldilocksConfig>& proof,
        std::size_t degree_bits);
};

}  // namespace holvex::circuit::lumra_circuit
