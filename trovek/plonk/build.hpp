// The build pipeline: a finished CircuitBuilder becomes CircuitData.
//
// In order: the public-input hash row, the lookup rows, the constant rows
// and their binding (constants sorted by value), the zero-knowledge blinding
// rows, padding to a power of two, the gate order by (degree, id), the
// selector and constant columns, the permutation argument, the commitment
// to constants and sigmas, the witness generators indexed by the partitions
// they watch, and the circuit digest. Circuits are rebuilt by replaying
// builder calls in every process, so every step, its order and its
// tie-breaks decide the verifier data.
//
// Every failure stops the build (Panic). Runs on the caller's thread; the
// commitment, the sigma values and the column transposition use the pool.
#pragma once

#include <cstddef>

#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/circuit_data.hpp"

namespace trovek::plonk::build {

using circuit_builder::CircuitBuilder;
using circuit_data::CircuitData;

// Blinding rows to add under zero knowledge: 8 num_query_rounds + 8 random
// rows and as many pairs of rows with equal random routed wires.
std::size_t num_blinding_rows(const circuit_data::CircuitConfig& config);

// The row count after padding a circuit of `rows` rows: the next power of two
// (1 for none), and under zero knowledge doubled until
// n >= 8 (final_poly_len + num_query_rounds sum(2^a - 1)) + 8 holds for the FRI
// shape of that n. Passing 2^32 rows is an internal failure.
std::size_t padded_num_rows(const circuit_data::CircuitConfig& config, std::size_t rows);

// The whole build; consumes the builder. commit_to_sigma false leaves the
// commitment empty (the digest then covers only the empty-input hash and
// degree_bits).
template <config::PlonkConfig C>
CircuitData<C> build_with_options(CircuitBuilder builder, bool commit_to_sigma);

template <config::PlonkConfig C>
CircuitData<C> build(CircuitBuilder builder) {
    return build_with_options<C>(std::move(builder), true);
}

extern template CircuitData<config::PoseidonGoldilocksConfig> build_with_options(CircuitBuilder, bool);
extern template CircuitData<config::Blake3GoldilocksConfig> build_with_options(CircuitBuilder, bool);

}  // namespace trovek::plonk::build
