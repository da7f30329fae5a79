/*
 * Converts each version-1 jackpot row record into the shared jackpot filler's record and passes
 * the whole batch to the shared filler, which writes the accumulator, buffer, word and bit columns
 * at the version-1 positions. All records are checked and converted first, so a bad record stops
 * the fill before any row is written.
 */
#include "holvex/v1/circuit/chip/jackpot/trace.hpp"

#include <vector>

#include "holvex/circuit/chip/jackpot/trace_core.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"

namespace holvex::v1::circuit::chip::jackpot::trace {

void fill_cumsum_buffer_xor_jackpot(std::span<utils::row_view::TraceRow> rows, std::span<const JackpotLogic> logic) {
    namespace shared = holvex::circuit::chip::jackpot;
    const std::size_t n = rows.size();
    if (n == 0) return;
    // Records past the row count are ignored; having fewer records than rows is an internal
    // failure.
    if (logic.size() < n) platform::panicf("index out of bounds: the len is {} but the index is {}", logic.size(), n - 1);
    // Load, xor and rotate are the shared filler's Start, Xor and Unrotate;
    // the word forms rotr 13 and rotr 26 are its rotl 19 and rotl 6.
    std::vector<shared::logic::JackpotLogic> steps(n);
    for (std::size_t r = 0; r < n; ++r) {
        const auto& rec = logic[r];
        // Checked before the cast, so the shared step enum only ever receives 0, 1 or 2.
        if (rec.step > 2) platform::panicf("jackpot step {} out of range", rec.step);
        steps[r] = {rec.word_index, static_cast<shared::logic::JackpotOp>(rec.step), rec.word_form, rec.segment_end};
    }
    shared::trace_core::fill(rows, std::span<const shared::logic::JackpotLogic>(steps),
                             {.acc = lumra_layout::COL_ACCUMULATORS,
                              .buffer = lumra_layout::COL_JACKPOT,
                              .words = lumra_layout::COL_JACKPOT_WORDS,
                              .bits = lumra_layout::COL_JACKPOT_BITS});
}

}  // namespace holvex::v1::circuit::chip::jackpot::trace
