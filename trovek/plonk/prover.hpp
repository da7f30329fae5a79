// The PLONK prover.
//
// prove_maybe_warmup generates the witness (the first proof records the
// generator schedule, later ones replay it in parallel), then
// prove_with_partition_witness commits to the wires (oracle 1), the Z and
// partial-product polynomials (oracle 2) and the quotient chunks (oracle 3,
// masked under zero knowledge and followed by the random polynomial R),
// opens everything at zeta and g zeta and proves the openings with FRI, all
// on one transcript. Each stage is a TimingTree scope.
//
// Before returning, the proof is verified natively: a witness that violates
// a constraint would otherwise still yield a proof (the quotient's degree
// check cannot see it), so such a call returns the error "Proof does not
// verify" (with the verifier's reason as cause) instead. The schedule is
// stored only after a successful proof.
//
// The caller gives the call exclusive use of the prover data (the schedule
// is written at the end). Large commitments are released by a pool task
// after the call has returned.
#pragma once

#include "platform/error.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_data.hpp"
#include "trovek/plonk/proof.hpp"
#include "trovek/util/timing.hpp"

namespace trovek::plonk::prover {

template <config::PlonkConfig C>
[[nodiscard]] platform::Result<proof::ProofWithPublicInputs<C>> prove_maybe_warmup(
    circuit_data::ProverOnlyCircuitData<C>& prover, const circuit_data::CommonCircuitData& common,
    iop::witness::PartialWitness inputs, util::timing::TimingTree& timing);

template <config::PlonkConfig C>
[[nodiscard]] platform::Result<proof::ProofWithPublicInputs<C>> prove_with_partition_witness(
    const circuit_data::ProverOnlyCircuitData<C>& prover, const circuit_data::CommonCircuitData& common,
    iop::witness::PartitionWitness witness, util::timing::TimingTree& timing);

// Stage 7 for one quotient polynomial: checks the degree bound and cuts it
// into chunks of n coefficients; under zero knowledge into masked chunks of
// chunk_deg coefficients plus masks (sum_j X^(j chunk_deg) c_j is
// unchanged). `masks` draws a vector of random coefficients.
std::vector<field::PolynomialCoeffs<field::GoldilocksField>> split_quotient(
    field::PolynomialCoeffs<field::GoldilocksField> q, const circuit_data::CommonCircuitData& common);

}  // namespace trovek::plonk::prover
