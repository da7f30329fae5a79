// The PLONK lookup argument. The circuits of this system register no table,
// so none of this runs for them and their proofs carry no lookup data; it
// exists for circuits that do.
//
// Per repetition c the four deltas 4c .. 4c + 3 are (A, B, alpha, delta).
// The running evaluation RE folds the table rows as a polynomial in delta;
// the partial sums P_1 .. P_m add multiplicity / (alpha - (in + A out))
// over the table rows and subtract 1 / (alpha - (in + A out)) over the
// lookup rows, ending at zero when every looked-up pair is a table entry.
// The constraints (4 + tables + 2 m per repetition) are written once over
// the field of evaluation: the extension at zeta, the base field in the
// prover's quotient batches. Their circuit form, for circuits that verify
// proofs of circuits with tables, is trovek/recursion/lookup_circuit.hpp.
//
// Every failure is an internal failure of the proving or verifying call.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/iop/witness.hpp"
#include "trovek/plonk/circuit_data.hpp"

namespace trovek::plonk::lookup {

using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::PolynomialValues;

struct LookupDims {
    std::size_t lu_slots = 0;   // looking slots per LookupGate row
    std::size_t lut_slots = 0;  // table slots per LookupTableGate row
    std::size_t lu_degree = 0;  // looking slots per partial sum
    std::size_t num_sldc = 0;   // partial sums per repetition
    std::size_t lut_degree = 0; // table slots per partial sum
};
LookupDims dims(const circuit_data::CommonCircuitData& common);

// Multiplicity wires and the spare looking slots of each table's last
// lookup row; wires that already hold a value keep it.
template <config::PlonkConfig C>
void assign_lookup_multiplicities(const circuit_data::ProverOnlyCircuitData<C>& prover,
                                  const circuit_data::CommonCircuitData& common,
                                  iop::witness::PartitionWitness& witness);

// RE, P_1 .. P_m of one repetition.
template <config::PlonkConfig C>
std::vector<PolynomialValues<GoldilocksField>> compute_lookup_polys(
    const iop::witness::WitnessMatrix& witness, std::span<const GoldilocksField> deltas,
    const circuit_data::ProverOnlyCircuitData<C>& prover, const circuit_data::CommonCircuitData& common);

// All repetitions, concatenated.
template <config::PlonkConfig C>
std::vector<PolynomialValues<GoldilocksField>> compute_all_lookup_polys(
    const iop::witness::WitnessMatrix& witness, std::span<const GoldilocksField> deltas,
    const circuit_data::ProverOnlyCircuitData<C>& prover, const circuit_data::CommonCircuitData& common);

// The table polynomial: entry e (in + B out, padded with entry 0 to whole
// rows, then zeros) is the coefficient of X^(degree - 1 - e).
PolynomialCoeffs<GoldilocksField> get_lut_poly(const circuit_data::CommonCircuitData& common, std::size_t table,
                                               std::span<const GoldilocksField> deltas, std::size_t degree);

// Per table, its polynomial (at its padded length) evaluated at delta.
std::vector<GoldilocksField> lut_values_at_delta(const circuit_data::CommonCircuitData& common,
                                                 std::span<const GoldilocksField> deltas);

// The constraints of one repetition at one point. T is the field of
// evaluation; wire(j) reads wire j of the point.
template <class T, class Wire>
std::vector<T> check_lookup_constraints(const circuit_data::CommonCircuitData& common, Wire wire,
                                        std::span<const T> local, std::span<const T> next,
                                        std::span<const T> selectors, std::span<const T> deltas,
                                        std::span<const T> table_values);

}  // namespace trovek::plonk::lookup

#include "trovek/plonk/lookup_constraints.hpp"
