// Shared by the recursion tests and benchmark: reading a target's value out
// of a checked circuit, and a circuit that verifies one proof of a given
// inner circuit (its public inputs and the inner digest made public).
#pragma once

#include "trovek/plonk/circuit_check.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/get_challenges.hpp"
#include "trovek/recursion/fri_targets.hpp"
#include "trovek/recursion/plonk_verifier.hpp"

namespace trovek::recursion::testing {

inline field::GoldilocksField value_of(const plonk::circuit_check::CheckedCircuit& c, const Target& t) {
    if (t.is_virtual()) return c.virtual_values.at(t.index());
    const auto w = t.as_wire();
    return c.witness.wire_values.at(w.column).at(w.row);
}
inline field::QuadraticExtension value_of(const plonk::circuit_check::CheckedCircuit& c, const ExtensionTarget& t) {
    return {value_of(c, t.limbs[0]), value_of(c, t.limbs[1])};
}

struct Verifying {
    CircuitBuilder builder;
    ProofWithPublicInputsTarget proof;
    VerifierCircuitTarget verifier;

    Verifying(const CommonCircuitData& inner, const plonk::circuit_data::CircuitConfig& config) : builder(config) {
        proof = add_virtual_proof_with_pis(builder, inner);
        for (const Target t : proof.public_inputs) builder.connect(builder.add_virtual_public_inputs(1)[0], t);
        verifier.constants_sigmas_cap = add_virtual_cap(builder, inner.fri_params.config.cap_height);
        verifier.circuit_digest = builder.add_virtual_hash();
        builder.register_public_inputs(verifier.circuit_digest.elements);
        verify_proof(builder, proof, verifier, inner);
    }

    template <class C>
    platform::Result<iop::witness::PartialWitness> inputs(const plonk::circuit_data::CircuitData<C>& inner,
                                                          const plonk::proof::ProofWithPublicInputs<C>& p) const {
        iop::witness::PartialWitness w;
        TRY(set_proof_with_pis_target(w, proof, p));
        TRY(w.set_cap_target(verifier.constants_sigmas_cap, inner.verifier_only.constants_sigmas_cap));
        TRY(w.set_hash_target(verifier.circuit_digest, inner.verifier_only.circuit_digest));
        return w;
    }
};

// The outer circuit's transcript, drawn once more on its proof targets (the
// same challenges as inside verify_proof), with the circuit checked on the
// inputs of `p`, beside the native replay of p's transcript.
struct ChallengeReplay {
    plonk::circuit_check::CheckedCircuit checked;
    ProofChallengesTarget in_circuit;
    plonk::proof::ProofChallenges native;
};

template <class C>
platform::Result<ChallengeReplay> replay_challenges(Verifying outer, const plonk::circuit_data::CircuitData<C>& inner,
                                                    const plonk::proof::ProofWithPublicInputs<C>& p) {
    auto w = TRY(outer.inputs(inner, p));
    const auto& t = outer.proof.proof;
    const auto pi_words = outer.builder.hash_n_to_m_no_pad(outer.proof.public_inputs, 4);
    auto in_circuit = get_challenges(outer.builder, hash::hash_types::HashOutTarget::from_vec(pi_words), t.wires_cap,
                                     t.zs_partial_products_cap, t.quotient_polys_cap, t.openings,
                                     t.opening_proof.commit_phase_merkle_caps, t.opening_proof.final_poly,
                                     t.opening_proof.pow_witness, outer.verifier.circuit_digest, inner.common);
    auto checked = TRY(plonk::circuit_check::check_circuit(std::move(outer.builder), std::move(w)));
    auto openings = p.proof.openings;
    auto native = plonk::get_challenges::get_challenges<C>(C::InnerHasher::hash_no_pad(p.public_inputs),
                                                           p.proof, openings, std::nullopt,
                                                           inner.verifier_only.circuit_digest, inner.common);
    return ChallengeReplay{std::move(checked), std::move(in_circuit), std::move(native)};
}

}  // namespace trovek::recursion::testing
