// In-circuit verification of a PLONK proof of the Poseidon configuration:
// the proof as targets (ProofTarget, allocated from the inner circuit's
// common data in a fixed order), the in-circuit transcript
// (get_challenges), the check (verify_proof: public-input hash,
// challenges, vanishing polynomial at zeta against the quotient chunks, then
// the FRI opening check) and the witness setter for a native proof.
//
// The builder call order is part of the verifying circuit's shape. A wrong
// inner proof only leaves the outer witness unsatisfiable; a proof of
// another shape is an error value of the setter.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/error.hpp"
#include "trovek/fri/proof.hpp"
#include "trovek/fri/structure.hpp"
#include "trovek/hash/hash_types.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/plonk/proof.hpp"

namespace trovek::recursion {

using hash::hash_types::HashOutTarget;
using hash::merkle_tree::MerkleCapTarget;
using iop::ext_target::ExtensionTarget;
using iop::target::Target;
using plonk::circuit_builder::CircuitBuilder;
using plonk::circuit_data::CommonCircuitData;

struct OpeningSetTarget {
    std::vector<ExtensionTarget> constants;
    std::vector<ExtensionTarget> plonk_sigmas;
    std::vector<ExtensionTarget> wires;
    std::vector<ExtensionTarget> plonk_zs;
    std::vector<ExtensionTarget> plonk_zs_next;
    std::vector<ExtensionTarget> lookup_zs;
    std::vector<ExtensionTarget> lookup_zs_next;
    std::vector<ExtensionTarget> partial_products;
    std::vector<ExtensionTarget> quotient_polys;
    std::vector<ExtensionTarget> random_polys;

    // The batch order of OpeningSet::to_fri_openings.
    fri::structure::FriOpeningsTarget to_fri_openings() const;
};

struct ProofTarget {
    MerkleCapTarget wires_cap;
    MerkleCapTarget zs_partial_products_cap;
    MerkleCapTarget quotient_polys_cap;
    OpeningSetTarget openings;
    fri::proof::FriProofTarget opening_proof;
};

struct ProofWithPublicInputsTarget {
    ProofTarget proof;
    std::vector<Target> public_inputs;
};

struct VerifierCircuitTarget {
    MerkleCapTarget constants_sigmas_cap;
    HashOutTarget circuit_digest;
};

struct ProofChallengesTarget {
    std::vector<Target> plonk_betas;
    std::vector<Target> plonk_gammas;
    std::vector<Target> plonk_alphas;
    std::vector<Target> plonk_deltas;
    ExtensionTarget plonk_zeta;
    fri::proof::FriChallengesTarget fri_challenges;
};

// Caps, openings (constants, sigmas, wires, zs, zs next, lookup zs and zs
// next, partial products, quotient chunks, masking value), the FRI proof,
// then the public inputs.
ProofWithPublicInputsTarget add_virtual_proof_with_pis(CircuitBuilder& builder, const CommonCircuitData& inner_common);

ProofChallengesTarget get_challenges(CircuitBuilder& builder, const HashOutTarget& pi_hash,
                                     const MerkleCapTarget& wires_cap, const MerkleCapTarget& zs_partial_products_cap,
                                     const MerkleCapTarget& quotient_polys_cap, const OpeningSetTarget& openings,
                                     const std::vector<MerkleCapTarget>& commit_phase_merkle_caps,
                                     const std::vector<ExtensionTarget>& final_poly, Target pow_witness,
                                     const HashOutTarget& inner_circuit_digest, const CommonCircuitData& inner_common);

// The whole check; a public-input count other than the inner circuit's is
// an internal failure.
void verify_proof(CircuitBuilder& builder, const ProofWithPublicInputsTarget& proof_with_pis,
                  const VerifierCircuitTarget& inner_verifier, const CommonCircuitData& inner_common);

// Public inputs (counts must match), the three caps, the openings, then the
// FRI proof; every shape difference is an error value.
[[nodiscard]] platform::Status set_proof_with_pis_target(
    iop::witness::PartialWitness& witness, const ProofWithPublicInputsTarget& targets,
    const plonk::proof::ProofWithPublicInputs<plonk::config::PoseidonGoldilocksConfig>& proof);

}  // namespace trovek::recursion
