/*
 * Fills the version-1 BLAKE3 chip's columns by reusing the shared trace core: each row record is
 * translated into the core's row plan, and the core runs its passes over the version-1 column
 * offsets below. The state writer forwards unchanged to the core's.
 */
#include "holvex/v1/circuit/chip/blake3/trace.hpp"

#include <vector>

#include "holvex/circuit/chip/blake3/trace_core.hpp"

namespace holvex::v1::circuit::chip::blake3::trace {
namespace {

namespace core = holvex::circuit::chip::blake3::trace_core;
using Tag = logic::BlakeRowInput::Tag;

// Column offsets at which the core finds each group in a version-1 row; msg_bytes and jackpot
// point at the message bytes (53..60) and jackpot words (1282..1297) that must already be in the
// rows.
constexpr core::Columns COLUMNS = {
    .msg_bytes = 53, .window = 73, .cvo = 90, .rm = 98, .cv = 114, .state = 122, .out = 1178, .jackpot = 1282};

// Matrix and external inputs both read message bytes already in the row; a child input reads the
// chaining value of row p0; NoInput keeps the plan's default message kind.
core::RowPlan plan_of(const logic::BlakeRoundLogic& rec) {
    core::RowPlan p;
    switch (rec.input.tag) {
        case Tag::MatrixDword:
        case Tag::External:
            p.msg = core::MsgKind::Bytes;
            break;
        case Tag::ChildCv:
            p.msg = core::MsgKind::ChildCv;
            p.child_row = rec.input.p0;
            break;
        case Tag::JackpotMessage:
            p.msg = core::MsgKind::JackpotWords;
            break;
        case Tag::NoInput:
            break;
    }
    p.import_cv = rec.cv_lookup_row.has_value();
    // Zero when there is no lookup; import_cv is then false.
    p.import_row = rec.cv_lookup_row.value_or(0);
    p.jackpot_key = rec.jackpot_key_cv;
    p.round = rec.round;
    p.has_tweak = rec.tweak.has_value();
    // Without a tweak, has_tweak stays false and the plan's default tweak is kept.
    if (rec.tweak) p.tweak = *rec.tweak;
    return p;
}

}  // namespace

void write_blake3_state(std::span<trovek::field::GoldilocksField> row, std::size_t start,
                        const blake3_compress::State& state) {
    core::detail::write_state(row, start, state);
}

void fill_blake_data(std::span<utils::row_view::TraceRow> rows, std::span<const logic::BlakeRoundLogic> records,
                     const KeyWords& job_key, const KeyWords& jackpot_key) {
    core::fill_from_records(rows, records, plan_of, job_key, jackpot_key, COLUMNS);
}

}  // namespace holvex::v1::circuit::chip::blake3::trace
