// The prover's trace of the mining STARK: preprocessed columns, the table
// columns, every chip's filler, the blinding of the jackpot compression's
// free message bytes, the lookup multiplicities and the 48 public inputs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/api/private_params.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "platform/error.hpp"
#include "trovek/field/polynomial.hpp"
#include "vindra/lookup.hpp"

namespace holvex::circuit::lumra_trace {

using trovek::field::GoldilocksField;
using utils::row_view::TraceRow;
using PublicInputs = std::array<GoldilocksField, lumra_stark::LumraStark::PUBLIC_INPUTS>;

struct Trace {
    std::vector<TraceRow> rows;
    PublicInputs public_inputs{};
};

// Errors: those of the preprocessed columns (statement values). Violated
// invariants of the row program are internal failures.
platform::Result<Trace> generate_trace(const std::array<std::int32_t, 4>& initial_accumulators,
                                       const lumra_stark::LumraStarkConfig& config,
                                       std::span<const vindra::lookup::Lookup> lookups,
                                       const api::proof::PublicProofParams& public_params,
                                       api::proof::PrivateProofParams private_params);

// The range and pair table columns 0, 2, 4, 6, 8 and 9 of row i.
void write_table_columns(TraceRow& row, std::size_t i);

// Writes every lookup's multiplicities into its frequency column: each
// looked-up value on a row whose filter is exactly one counts at the last
// table row holding it; values not in the table count nowhere.
void fill_lookup_table_frequencies(std::span<TraceRow> rows, std::span<const vindra::lookup::Lookup> lookups);

// Column-major copy for the prover.
std::vector<trovek::field::PolynomialValues<GoldilocksField>> to_columns(std::span<const TraceRow> rows);

}  // namespace holvex::circuit::lumra_trace
