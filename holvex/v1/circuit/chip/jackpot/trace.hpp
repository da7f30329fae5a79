// The version-1 jackpot chip's trace filler: columns 1278..1329 of every row,
// after the matmul filler. The current version's filler over the version-1
// columns.
#pragma once

#include <span>

#include "holvex/v1/circuit/chip/jackpot/logic.hpp"
#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::chip::jackpot::trace {

// logic: one record per row (at least as many as rows). A word index above
// 15 or a step or word form above 2 is an internal failure.
void fill_cumsum_buffer_xor_jackpot(std::span<utils::row_view::TraceRow> rows, std::span<const JackpotLogic> logic);

}  // namespace holvex::v1::circuit::chip::jackpot::trace
