// Expansion of one program instruction into the eight row-program records of
// its compression.
//
// Row r of the compression carries round number r + 1 and 8 message bytes.
// Message bytes by instruction kind:
//   strip pieces     every row: piece r (strip, offset, matrix)
//   routing strip    every row: (strip, 8 r)
//   external message every row: (piece r, item kind 0, index)
//   parent           rows 0..3 carry the left child, rows 4..7 the right one;
//                    an external child CV arrives as 4 pieces of external
//                    bytes (item kind 1); a child computed in the trace is
//                    imported whole on the last row of its half (3 or 7),
//                    the other three rows of the half bring nothing.
// Row 0 imports the input chaining value unless the instruction is keyed;
// row 7 carries the output marks.
#include <variant>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::blake3::program {
namespace {

using logic::MsgSource;

void set_child_half(std::array<BlakeRoundLogic, 8>& rows, std::size_t first_row, const ChildRef& child,
                    std::span<const std::uint64_t> output_addresses) {
    for (std::size_t q = 0; q < 4; ++q) {
        BlakeRoundLogic& row = rows[first_row + q];
        if (child.kind == ChildRef::Kind::ExternalCv) {
            row.msg_source = MsgSource::ExternalBytes;
            row.p1 = q;
            row.p2 = 1;
            row.p3 = child.index;
        } else if (q < 3) {
            row.msg_source = MsgSource::NoMessage;
            row.p1 = q;
            row.p2 = 1;
            row.p3 = child.index;
        } else {
            if (child.index >= output_addresses.size()) {
                platform::panicf("index out of bounds: the len is {} but the index is {}",
                                 output_addresses.size(), child.index);
            }
            const std::uint64_t address = output_addresses[child.index];
            row.msg_source = MsgSource::ChildCv;
            row.p1 = address;
            row.import_cv = 1;
            row.import_row = address;
        }
    }
}

}  // namespace

std::array<BlakeRoundLogic, 8> BlakeInstruction::emit_instruction_rounds(
    std::span<const std::uint64_t> output_addresses, std::optional<std::uint64_t> input_cv_address) const {
    std::array<BlakeRoundLogic, 8> rows{};
    for (std::size_t r = 0; r < 8; ++r) {
        rows[r].round = r + 1;
        rows[r].tweak = tweak;
    }
    rows[0].has_tweak = 1;
    if (input_cv_address) {
        rows[0].import_cv = 1;
        rows[0].import_row = *input_cv_address;
    }
    rows[7].is_hash_a = is_hash_a;
    rows[7].is_hash_b = is_hash_b;
    rows[7].is_hash_routing = is_hash_routing;

    if (const auto* m = std::get_if<MatrixMessage>(&message)) {
        for (std::size_t r = 0; r < 8; ++r) {
            rows[r].msg_source = MsgSource::MatrixBytes;
            rows[r].p1 = m->pieces[r].strip;
            rows[r].p2 = m->pieces[r].offset;
            rows[r].p3 = m->pieces[r].matrix;
        }
    } else if (const auto* m = std::get_if<RoutingMessage>(&message)) {
        for (std::size_t r = 0; r < 8; ++r) {
            rows[r].msg_source = MsgSource::RoutingData;
            rows[r].p1 = m->strip;
            rows[r].p2 = 8 * r;
        }
    } else if (const auto* m = std::get_if<ExternalMessage>(&message)) {
        for (std::size_t r = 0; r < 8; ++r) {
            rows[r].msg_source = MsgSource::ExternalBytes;
            rows[r].p1 = r;
            rows[r].p2 = 0;
            rows[r].p3 = m->index;
        }
    } else {
        const auto& parent = std::get<ParentMessage>(message);
        set_child_half(rows, 0, parent.left, output_addresses);
        set_child_half(rows, 4, parent.right, output_addresses);
    }
    return rows;
}

}  // namespace holvex::circuit::chip::blake3::program
