// The eight row-program records of each kind of instruction.
#include <gtest/gtest.h>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "platform/panic.hpp"

namespace {

using namespace holvex::circuit::chip::blake3::program;
using holvex::circuit::chip::blake3::logic::MsgSource;

// The tweak is copied into every row, so distinct counter and flag values let expect_rows tell its
// fields apart.
const Blake3Tweak TWEAK{.counter_low = 0x12345678, .block_len = 64, .flags = 16 | 1, .counter_high = 0x9A};
// Output row of instruction i is 7 + 8 * i: instruction 2 maps to 23 and instruction 4 to 39.
// Index 5 lies past this five-entry list.
const std::vector<std::uint64_t> ADDRESSES = {7, 15, 23, 31, 39};

BlakeInstruction with_message(InstructionMessage message, bool cv_key) {
    BlakeInstruction ins;
    ins.message = std::move(message);
    ins.tweak = TWEAK;
    ins.cv_key = cv_key;
    return ins;
}

struct Msg {
    MsgSource source;
    std::uint64_t p1, p2, p3;
    std::uint64_t import_cv, import_row;
};

// Besides the message fields, this checks that every row carries the tweak, that only row 0 sets
// has_tweak, that rounds run from 1 to 8, and that no jackpot flags are set.
void expect_rows(const std::array<BlakeRoundLogic, 8>& rows, const std::array<Msg, 8>& expected) {
    for (std::size_t r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].msg_source, expected[r].source);
        EXPECT_EQ(rows[r].p1, expected[r].p1);
        EXPECT_EQ(rows[r].p2, expected[r].p2);
        EXPECT_EQ(rows[r].p3, expected[r].p3);
        EXPECT_EQ(rows[r].import_cv, expected[r].import_cv);
        EXPECT_EQ(rows[r].import_row, expected[r].import_row);
        EXPECT_EQ(rows[r].round, r + 1);
        EXPECT_EQ(rows[r].has_tweak, r == 0 ? 1u : 0u);
        EXPECT_EQ(rows[r].tweak, TWEAK);
        EXPECT_EQ(rows[r].is_jackpot_hash, 0);
        EXPECT_EQ(rows[r].use_jackpot_key, 0);
    }
}

// Row r reads piece {3, 128 + 8r, 1}. The chained output row 23 is imported on row 0 only.
TEST(EmitInstructionRounds, MatrixPiecesChainedOnThePreviousBlock) {
    MatrixMessage msg;
    for (std::size_t j = 0; j < 8; ++j) msg.pieces[j] = {3, 128 + 8 * j, 1};
    const auto rows = with_message(msg, false).emit_instruction_rounds(ADDRESSES, 23);
    std::array<Msg, 8> expected;
    for (std::size_t r = 0; r < 8; ++r) expected[r] = {MsgSource::MatrixBytes, 3, 128 + 8 * r, 1, r == 0, r == 0 ? 23u : 0u};
    expect_rows(rows, expected);
}

// The routing block has no chaining (nullopt), so no row imports, and row r reads at offset 8r.
// The external block stores the row index in p1 and the block index 9 in p3, and imports row 31 on
// row 0.
TEST(EmitInstructionRounds, RoutingAndExternalBlocks) {
    const auto routing = with_message(RoutingMessage{4}, true).emit_instruction_rounds(ADDRESSES, std::nullopt);
    const auto external = with_message(ExternalMessage{9}, false).emit_instruction_rounds(ADDRESSES, 31);
    std::array<Msg, 8> want_routing, want_external;
    for (std::size_t r = 0; r < 8; ++r) {
        want_routing[r] = {MsgSource::RoutingData, 4, 8 * r, 0, 0, 0};
        want_external[r] = {MsgSource::ExternalBytes, r, 0, 9, r == 0, r == 0 ? 31u : 0u};
    }
    expect_rows(routing, want_routing);
    expect_rows(external, want_external);
}

// Rows 0-2 carry no message. Row 3 imports the left child's output row ADDRESSES[2] = 23, and rows
// 4-7 read external CV 6 with p1 counting 0..3. is_hash_b is set on the last row only.
TEST(EmitInstructionRounds, ParentChildren) {
    // Left child computed in the trace (instruction 2, output row 23), right
    // child an external CV (entry 6).
    BlakeInstruction ins = with_message(
        ParentMessage{{ChildRef::Kind::Instruction, 2}, {ChildRef::Kind::ExternalCv, 6}}, true);
    ins.is_hash_b = true;
    const auto rows = ins.emit_instruction_rounds(ADDRESSES, std::nullopt);
    const std::array<Msg, 8> expected = {{
        {MsgSource::NoMessage, 0, 1, 2, 0, 0},
        {MsgSource::NoMessage, 1, 1, 2, 0, 0},
        {MsgSource::NoMessage, 2, 1, 2, 0, 0},
        {MsgSource::ChildCv, 23, 0, 0, 1, 23},
        {MsgSource::ExternalBytes, 0, 1, 6, 0, 0},
        {MsgSource::ExternalBytes, 1, 1, 6, 0, 0},
        {MsgSource::ExternalBytes, 2, 1, 6, 0, 0},
        {MsgSource::ExternalBytes, 3, 1, 6, 0, 0},
    }};
    expect_rows(rows, expected);
    for (std::size_t r = 0; r < 8; ++r) {
        EXPECT_EQ(rows[r].is_hash_b, r == 7 ? 1 : 0);
        EXPECT_EQ(rows[r].is_hash_a, 0);
        EXPECT_EQ(rows[r].is_hash_routing, 0);
    }

    // Both children in the trace: imports on rows 3 and 7.
    const auto both = with_message(
        ParentMessage{{ChildRef::Kind::Instruction, 0}, {ChildRef::Kind::Instruction, 4}}, true)
                          .emit_instruction_rounds(ADDRESSES, std::nullopt);
    // The left child, instruction 0, maps to ADDRESSES[0] = 7. The right child, instruction 4,
    // maps to 39 and is imported on row 7.
    EXPECT_EQ(both[3].import_row, 7u);
    EXPECT_EQ(both[7].msg_source, MsgSource::ChildCv);
    EXPECT_EQ(both[7].p1, 39u);
    EXPECT_EQ(both[7].import_row, 39u);
    EXPECT_EQ(both[4].p3, 4u);
}

TEST(EmitInstructionRounds, ChildBeyondTheAddressListPanics) {
    const BlakeInstruction ins =
        with_message(ParentMessage{{ChildRef::Kind::Instruction, 5}, {ChildRef::Kind::ExternalCv, 0}}, true);
    // Instruction 5 has no entry in the five-entry address list, and the expected result is a
    // panic rather than an error value.
    EXPECT_THROW((void)ins.emit_instruction_rounds(ADDRESSES, std::nullopt), platform::Panic);
}

}  // namespace
