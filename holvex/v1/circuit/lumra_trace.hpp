// Version-1 trace generation: every row of the 1330-column table (the
// preprocessed columns, the tables, every chip's block, the lookup
// multiplicities) and the 40 public inputs of one job.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "holvex/v1/api/proof.hpp"
#include "holvex/v1/circuit/lumra_stark.hpp"
#include "platform/error.hpp"

namespace holvex::v1::circuit::lumra_trace {

using utils::row_view::TraceRow;
using PublicInputs = std::array<trovek::field::GoldilocksField, lumra_layout::PUBLIC_INPUTS>;

struct Trace {
    std::vector<TraceRow> rows;
    PublicInputs public_inputs{};
};

// Rows P - 8 .. P - 1 hold the jackpot-hash compression.
std::uint64_t used_rows(const api::proof_utils::CompiledPublicParams& compiled);

// The strip checks of the STARK's entry: h A strips ("s_a must have h
// strips"), w B strips ("s_b must have w strips"), each of length k - k mod
// rank ("strips has length={} but should be {}"); their failure is internal.
// The error value: a looking value that its lookup's table does not hold
// (a matrix byte outside -64..64, for instance), found before any proving.
platform::Result<Trace> generate_trace(const lumra_stark::LumraStark& stark,
                                       const api::proof::PublicProofParams& public_params,
                                       api::proof::PrivateProofParams private_params);

}  // namespace holvex::v1::circuit::lumra_trace
