/*
 * Binds the shared three-pass BLAKE3 trace filler to this layout. It fixes the chip's column
 * positions and turns each row-program record into the row plan the filler reads. It then hands
 * the rows, plans and both keys to trace_core in one call.
 */
#include "holvex/circuit/chip/blake3/trace.hpp"

#include <vector>

#include "holvex/circuit/chip/blake3/trace_core.hpp"

namespace holvex::circuit::chip::blake3::trace {
namespace {

using logic::MsgSource;

// The four 264-column state records start at 128, so the output words begin at 128 + 4 * 264 =
// 1184.
constexpr trace_core::Columns COLUMNS = {
    .msg_bytes = 59, .window = 79, .cvo = 96, .rm = 104, .cv = 120, .state = 128, .out = 1184, .jackpot = 1288};

// All three byte sources map to Bytes because the filler reads their bytes from columns 59..66,
// which are already written. Only ChildCv keeps p1, as the row whose output is read. NoMessage
// keeps the default MsgKind::None. Only the low bit of has_tweak counts.
trace_core::RowPlan plan_of(const logic::BlakeRoundLogic& rec) {
    trace_core::RowPlan p;
    switch (rec.msg_source) {
        case MsgSource::MatrixBytes:
        case MsgSource::RoutingData:
        case MsgSource::ExternalBytes:
            p.msg = trace_core::MsgKind::Bytes;
            break;
        case MsgSource::ChildCv:
            p.msg = trace_core::MsgKind::ChildCv;
            p.child_row = rec.p1;
            break;
        case MsgSource::JackpotWords:
            p.msg = trace_core::MsgKind::JackpotWords;
            break;
        case MsgSource::NoMessage:
            break;
    }
    p.import_cv = rec.import_cv != 0;
    p.import_row = rec.import_row;
    p.jackpot_key = rec.use_jackpot_key != 0;
    p.round = rec.round;
    p.has_tweak = (rec.has_tweak & 1) != 0;
    p.tweak = rec.tweak;
    return p;
}

}  // namespace

void write_blake3_state(std::span<trovek::field::GoldilocksField> row, std::size_t start,
                        const blake3_compress::State& state) {
    trace_core::detail::write_state(row, start, state);
}

// If there are fewer records than rows, fill_from_records panics before any column is written.
void fill_blake_data(std::span<TraceRow> rows, std::span<const logic::BlakeRoundLogic> records,
                     const KeyWords& job_key, const KeyWords& jackpot_key) {
    trace_core::fill_from_records(rows, records, plan_of, job_key, jackpot_key, COLUMNS);
}

}  // namespace holvex::circuit::chip::blake3::trace
