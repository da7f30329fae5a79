// The jackpot chip's trace filler: the rotating accumulator buffer, the
// transcript words and the working value of every row (columns 1284..1335).
// Runs after the matmul filler, sequentially over the rows.
#pragma once

#include <span>

#include "holvex/circuit/chip/jackpot/logic.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::jackpot::trace {

// jackpot_rows: one record per row (at least as many as rows). A word index
// above 15 is an internal failure.
void fill_cumsum_buffer_xor_jackpot(std::span<utils::row_view::TraceRow> rows,
                                    std::span<const logic::JackpotLogic> jackpot_rows);

}  // namespace holvex::circuit::chip::jackpot::trace
