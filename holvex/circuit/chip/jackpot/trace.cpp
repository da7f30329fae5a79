/*
 * Fills the jackpot chip's columns in this layout by passing the shared filler the column
 * positions: the accumulators at 1280, then the buffer, the words and the bits.
 */
#include "holvex/circuit/chip/jackpot/trace.hpp"

#include "holvex/circuit/chip/jackpot/trace_core.hpp"

namespace holvex::circuit::chip::jackpot::trace {

void fill_cumsum_buffer_xor_jackpot(std::span<utils::row_view::TraceRow> rows,
                                    std::span<const logic::JackpotLogic> jackpot_rows) {
    trace_core::fill(rows, jackpot_rows, {.acc = 1280, .buffer = 1284, .words = 1288, .bits = 1304});
}

}  // namespace holvex::circuit::chip::jackpot::trace
