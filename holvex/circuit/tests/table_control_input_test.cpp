/*
 * Checks chip constraints by filling rows the way trace generation does and running each chip's
 * eval_constraints through a recording evaluator. It covers the five lookup-table chips and the
 * row counter over whole tables, the packed control chip on single rows, and the input chip on
 * rows built from one fixture. Each group first shows that filled rows give only zero constraint
 * values, then that a single changed cell or value makes one non-zero. Row views start at a column
 * and must stop at a fixed position (11, 50, 79), so each chip is checked to consume exactly its
 * own columns.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "holvex/circuit/chip/input/constraints.hpp"
#include "holvex/circuit/chip/input/trace.hpp"
#include "holvex/circuit/chip/packed_control.hpp"
#include "holvex/circuit/chip/table_chips.hpp"
#include "holvex/circuit/tests/chip_test_support.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"

namespace {

using namespace holvex::circuit;
using namespace holvex::circuit::test_support;
using namespace holvex::circuit::chip::table_chips;
using chip::packed_control::ControlAndMatIDPackedChip;
using utils::trace_utils::from_signed;

// Columns 0 to 50, the last being the row counter.
constexpr std::size_t TABLE_WIDTH = 51;
using Rows = std::vector<std::vector<F>>;

// The table columns as trace generation writes them, on narrow rows.
Rows table_rows(std::size_t n) {
    Rows rows(n, std::vector<F>(TABLE_WIDTH));
    for (std::size_t i = 0; i < n; ++i) {
        // A signed value from -128 to 127, held at 127 after row 255: row 0 gives -128 and row 300
        // gives 127.
        const auto x = static_cast<std::int64_t>(std::min<std::size_t>(i, 255)) - 128;
        rows[i][0] = F(std::min<std::size_t>(i, 255));
        rows[i][2] = F(std::min<std::size_t>(i, 8191));
        // Runs from -64 up to 64, reached at row 128, and stays there.
        rows[i][4] = from_signed(static_cast<std::int64_t>(std::min<std::size_t>(i, 128)) - 64);
        rows[i][6] = from_signed(x);
        rows[i][8] = from_signed(pair_value(x));
        // The flag is 0 through row 127 and 1 from row 128 on.
        rows[i][9] = F(i > 127 ? 1 : 0);
        rows[i][50] = F(i);
    }
    return rows;
}

// Constraints of the five table chips and the row counter on every row pair;
// per chip, the rows where one is non-zero.
std::array<std::vector<std::size_t>, 6> failing_rows(const Rows& rows) {
    // Five chips, then the row counter at index 5.
    std::array<std::vector<std::size_t>, 6> out;
    const std::size_t n = rows.size();
    for (std::size_t r = 0; r < n; ++r) {
        // The last row is paired with row 0; recorder_for_row receives r and n for each pair.
        const std::span<const F> local(rows[r]), next(rows[(r + 1) % n]);
        RowView<const F> view(local);
        // Evaluates one chip, checks it emitted exactly `count` values, and records the row if any
        // value is non-zero.
        auto run = [&](std::size_t chip, std::size_t count, auto&& eval) {
            auto ev = recorder_for_row(r, n);
            eval(ev);
            EXPECT_EQ(ev.values.size(), count);
            if (first_nonzero({{r, ev.values}}) != -1) out[chip].push_back(r);
        };
        run(0, 3, [&](auto& ev) { RangeTableChip<0, 0, 255>::eval_constraints(view, next, ev); });
        run(1, 3, [&](auto& ev) { RangeTableChip<2, 0, 8191>::eval_constraints(view, next, ev); });
        run(2, 3, [&](auto& ev) { RangeTableChip<4, -64, 64>::eval_constraints(view, next, ev); });
        run(3, 3, [&](auto& ev) { RangeTableChip<6, -128, 127>::eval_constraints(view, next, ev); });
        run(4, 8, [&](auto& ev) { I8U8Chip::eval_constraints(view, next, ev); });
        // The chips are evaluated in order from one view, which must stop at column 11.
        EXPECT_EQ(view.pos(), 11u);
        // The counter lives at column 50, past the table columns, so the view jumps there.
        view.set_pos(50);
        run(5, 2, [&](auto& ev) { MonotonicIncrement<50>::eval_constraints(view, next, ev); });
    }
    return out;
}

TEST(TableChips, FilledTablesSatisfyEveryConstraint) {
    // 8192 rows, so the 13-bit column reaches 8191.
    const auto rows = table_rows(8192);
    for (const auto& f : failing_rows(rows)) EXPECT_TRUE(f.empty());
    // Row 0 holds pair_value(-128) and row 255 holds pair_value(127).
    EXPECT_EQ(rows[0][8], from_signed(-32640));
    EXPECT_EQ(rows[255][8], F(32639));
}

TEST(TableChips, BrokenTablesAreCaught) {
    // Only the 13-bit table needs 8192 rows; each case checks its own chip.
    struct Case {
        const char* what;
        std::size_t chip, n, row, col;
        std::int64_t value;
    };
    const std::vector<Case> cases = {
        {"u8 step of 2", 0, 512, 100, 0, 101},         {"u8 first value", 0, 512, 0, 0, 1},
        {"u8 last value", 0, 512, 511, 0, 254},        {"13-bit step of 2", 1, 8192, 5000, 2, 5001},
        {"int7 first value", 2, 512, 0, 4, -63},       {"i8 last value", 3, 512, 511, 6, 126},
        {"i8/u8 flag flips early", 4, 512, 127, 9, 1}, {"i8/u8 non-boolean flag", 4, 512, 50, 9, 2},
        {"i8/u8 step of 1 without flip", 4, 512, 10, 8, pair_value(-118) - 256},
        {"i8/u8 last flag", 4, 512, 511, 9, 0},        {"row counter starts at 1", 5, 512, 0, 50, 1},
        {"row counter skips", 5, 512, 20, 50, 21},
    };
    // Each case writes one cell into fresh rows and expects its own chip to report at least one
    // row.
    for (const auto& c : cases) {
        auto rows = table_rows(c.n);
        rows[c.row][c.col] = from_signed(c.value);
        EXPECT_FALSE(failing_rows(rows)[c.chip].empty()) << c.what;
    }
    // Repeats anywhere are fine, and the wrap of the counter is free.
    auto rows = table_rows(512);
    // Column 0 lags by one for rows 1 to 299, so 0 appears twice and the climb to 255 ends later;
    // the u8 chip must still pass, and the unchanged counter's wrap from n-1 to 0 must pass too.
    for (std::size_t i = 1; i < 300; ++i) rows[i][0] = F(std::min<std::size_t>(i - 1, 255));
    const auto failing = failing_rows(rows);
    EXPECT_TRUE(failing[0].empty());
    EXPECT_TRUE(failing[5].empty());
}

// Sets the two packed words in columns 11 and 45 and lets the chip fill the derived columns;
// filling must end at column 50.
std::vector<F> control_row(std::uint64_t c11, std::uint64_t c45) {
    std::vector<F> row(NUM_COLUMNS);
    row[11] = F(c11);
    row[45] = F(c45);
    RowView<F> view{std::span<F>(row)};
    ControlAndMatIDPackedChip::fill_row_trace(view, 0);
    EXPECT_EQ(view.pos(), 50u);
    return row;
}

// Evaluates from column 11 to column 50, returns the recorded values and optionally the chip's
// record.
std::vector<F> control_constraints(const std::vector<F>& row,
                                   chip::packed_control::ControlRecord<F>* record = nullptr) {
    RecordingEvaluator<F> ev(F(1), F(0), F(1));
    RowView<const F> view(std::span<const F>(row), 11);
    const auto rec = ControlAndMatIDPackedChip::eval_constraints(ev, view);
    EXPECT_EQ(view.pos(), 50u);
    if (record) *record = rec;
    return ev.values;
}

TEST(PackedControl, FillsAndSatisfiesTheConstraints) {
    std::mt19937_64 rng(11);
    for (int t = 0; t < 50; ++t) {
        // The shifts keep the words below 2^56 and 2^52.
        const auto row = control_row(rng() >> 8, rng() >> 12);
        const auto values = control_constraints(row);
        EXPECT_EQ(values.size(), ControlAndMatIDPackedChip::CONSTRAINTS);
        EXPECT_EQ(first_nonzero({{0, values}}), -1);
    }
    {
        // All 56 low bits set: each column 12 to 41 is 1. In this case and the next, column 44
        // equals column 42 plus 8192 times column 43 (8191 + 8191 * 8192 = 67108863; 5 + 0 = 5).
        const auto row = control_row((std::uint64_t{1} << 56) - 1, 0);
        for (std::size_t c = 12; c < 42; ++c) EXPECT_EQ(row[c], F(1));
        EXPECT_EQ(row[42], F(8191));
        EXPECT_EQ(row[43], F(8191));
        EXPECT_EQ(row[44], F(67108863));
    }
    {
        // Bits 0 and 29 set the columns 12 and 41, and the 5 above bit 30 shows up in columns 42
        // and 44. The second word, 3 * 2^26 + 8193, comes back as routing_lo 8193 and routing_hi
        // 3.
        const auto row = control_row((std::uint64_t{5} << 30) + 1 + (1u << 29), (std::uint64_t{3} << 26) + 8193);
        for (std::size_t c = 12; c < 42; ++c) EXPECT_EQ(row[c], F(c == 12 || c == 41 ? 1 : 0)) << c;
        EXPECT_EQ(row[42], F(5));
        EXPECT_EQ(row[43], F(0));
        EXPECT_EQ(row[44], F(5));
        EXPECT_EQ((std::vector<F>(row.begin() + 46, row.begin() + 50)), (std::vector<F>{F(1), F(1), F(3), F(0)}));
        chip::packed_control::ControlRecord<F> rec;
        control_constraints(row, &rec);
        EXPECT_EQ(rec.blake3.routing_lo, F(8193));
        EXPECT_EQ(rec.blake3.routing_hi, F(3));
        EXPECT_EQ(rec.matmul_reset, F(1));
        EXPECT_EQ(rec.jackpot.code[7], F(1));
    }
    // The routing values never carry the check flags, even for a zero word.
    const auto row = control_row((std::uint64_t{3} << 14), 0);
    chip::packed_control::ControlRecord<F> rec;
    control_constraints(row, &rec);
    EXPECT_EQ(rec.blake3.check_routing_lo, F(1));
    EXPECT_EQ(rec.blake3.routing_lo, F(0));
    EXPECT_EQ(rec.blake3.routing_hi, F(0));
}

TEST(PackedControl, SingleCellMutationsAreCaught) {
    const auto base = control_row(0x00ABCDEF12345678ull, 0x000F0F0F0F0F0Full);
    // Adding one to any listed column must break a constraint.
    for (const std::size_t col : {11, 12, 27, 41, 42, 43, 44, 45, 46, 49}) {
        auto row = base;
        row[col] += F(1);
        EXPECT_NE(first_nonzero({{0, control_constraints(row)}}), -1) << col;
    }
    auto row = base;
    // 2 in one of the columns that the earlier cases show holding only 0 or 1.
    row[20] = F(2);
    EXPECT_NE(first_nonzero({{0, control_constraints(row)}}), -1);
}

// Input chip rows.
struct InputFixture {
    // Two A strips, one Bt strip and one routing strip, plus one message and two chaining values.
    // Six records cover every message source: two matrix-byte, one routing, two external and one
    // with no message.
    lumra_noise::MMSlice strips;
    chip::input::trace::AuxData aux;
    std::vector<chip::blake3::logic::BlakeRoundLogic> records;

    InputFixture() {
        std::mt19937_64 rng(13);
        auto row = [&](std::size_t len) {
            lumra_noise::Row r(len);
            // Signed values from -64 to 64.
            for (auto& v : r) v = static_cast<std::int8_t>(static_cast<int>(rng() % 129) - 64);
            return r;
        };
        strips.a = {row(32), row(32)};
        strips.bt = {row(32)};
        strips.routing = {row(24)};
        aux.msgs.resize(1);
        aux.cvs.resize(2);
        for (auto& b : aux.msgs[0]) b = static_cast<std::uint8_t>(rng());
        for (auto& cv : aux.cvs) {
            for (auto& b : cv) b = static_cast<std::uint8_t>(rng());
        }
        using chip::blake3::logic::MsgSource;
        auto rec = [](MsgSource s, std::uint64_t p1, std::uint64_t p2, std::uint64_t p3) {
            chip::blake3::logic::BlakeRoundLogic r;
            r.msg_source = s;
            r.p1 = p1;
            r.p2 = p2;
            r.p3 = p3;
            return r;
        };
        // Per the assertions in the next test: record 0 reads A strip 1 from offset 8, record 2
        // reads routing offset 16, record 3 reads cvs[1] from byte 24, and record 4 reads msgs[0]
        // from byte 56.
        records = {rec(MsgSource::MatrixBytes, 1, 8, 0),   rec(MsgSource::MatrixBytes, 0, 24, 1),
                   rec(MsgSource::RoutingData, 0, 16, 0),  rec(MsgSource::ExternalBytes, 3, 1, 1),
                   rec(MsgSource::ExternalBytes, 7, 0, 0), rec(MsgSource::NoMessage, 0, 0, 0)};
    }

    // A row filled for record r with noise word `noise` in column 67.
    std::vector<F> fill(std::size_t r, std::int64_t noise) const {
        // The noise word is written before filling so the filler can split it into digits; the
        // view covers columns 51 to 79.
        std::vector<F> row(NUM_COLUMNS);
        row[67] = from_signed(noise);
        RowView<F> view(std::span<F>(row), 51);
        chip::input::trace::fill_row_trace(r, view, strips, aux, records);
        EXPECT_EQ(view.pos(), 79u);
        return row;
    }
};

// Returns the recorded constraint values and, when asked, the eight bytes the chip outputs.
std::vector<F> input_constraints(const std::vector<F>& row, std::array<F, 8>* bytes = nullptr) {
    RecordingEvaluator<F> ev(F(1), F(0), F(1));
    RowView<const F> view(std::span<const F>(row), 51);
    const auto out = chip::input::constraints::eval_constraints(ev, view);
    EXPECT_EQ(view.pos(), 79u);
    if (bytes) *bytes = out;
    return ev.values;
}

// Base-129 digits, lowest first, built by Horner from d[7] down: {2, 0, 0, 0, 0, 0, 0, -3} gives 2
// - 3 * 129^7.
std::int64_t pack129(const std::array<std::int64_t, 8>& d) {
    std::int64_t v = 0;
    for (std::size_t j = 8; j-- > 0;) v = v * 129 + d[j];
    return v;
}

TEST(InputChip, FillsEveryKindAndSatisfiesTheConstraints) {
    const InputFixture fx;
    std::mt19937_64 rng(17);
    for (std::size_t r = 0; r < fx.records.size(); ++r) {
        std::array<std::int64_t, 8> d{};
        // Only the two matrix-byte records get non-zero noise, with digits from -63 to 63; the
        // others use zero.
        if (r < 2) {
            for (auto& x : d) x = static_cast<std::int64_t>(rng() % 127) - 63;
        }
        const auto row = fx.fill(r, pack129(d));
        std::array<F, 8> bytes{};
        const auto values = input_constraints(row, &bytes);
        EXPECT_EQ(values.size(), chip::input::constraints::CONSTRAINTS);
        EXPECT_EQ(first_nonzero({{r, values}}), -1) << r;
        // The chip's output bytes equal columns 59 to 66, and the digits land in columns 68 to 75.
        for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(bytes[j], row[59 + j]);
        for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(row[68 + j], from_signed(d[j]));
    }
    // Matrix bytes (A strip 1, offset 8), routing bytes, external items.
    const auto a = fx.fill(0, 0);
    for (std::size_t j = 0; j < 8; ++j) {
        EXPECT_EQ(a[51 + j], from_signed(fx.strips.a[1][8 + j]));
        EXPECT_EQ(a[59 + j], F(static_cast<std::uint8_t>(fx.strips.a[1][8 + j])));
    }
    const auto routing = fx.fill(2, 0);
    const auto cv = fx.fill(3, 0);
    const auto msg = fx.fill(4, 0);
    for (std::size_t j = 0; j < 8; ++j) {
        EXPECT_EQ(routing[59 + j], F(static_cast<std::uint8_t>(fx.strips.routing[0][16 + j])));
        // Routing rows leave the signed columns 51 to 58 at zero; those are filled only for matrix
        // bytes.
        EXPECT_EQ(routing[51 + j], F(0));
        EXPECT_EQ(cv[59 + j], F(fx.aux.cvs[1][24 + j]));
        EXPECT_EQ(msg[59 + j], F(fx.aux.msgs[0][56 + j]));
    }
    const auto none = fx.fill(5, 0);
    // A record with no message leaves columns 51 to 77 all zero.
    for (std::size_t c = 51; c < 78; ++c) EXPECT_EQ(none[c], F(0)) << c;
}

TEST(InputChip, WorkedExampleAndExtremeDigits) {
    InputFixture fx;
    fx.strips.a[0] = lumra_noise::Row(8);
    fx.strips.a[0][0] = 1;
    fx.strips.a[0][1] = -1;
    // Copying the no-message record zeroes p1, p2 and p3, so after switching to matrix bytes it
    // reads A strip 0 from offset 0.
    fx.records[0] = fx.records[5];
    fx.records[0].msg_source = chip::blake3::logic::MsgSource::MatrixBytes;
    const std::int64_t p7 = 129ll * 129 * 129 * 129 * 129 * 129 * 129;
    // 2 - 3 * 129^7 splits into digit 2 at the bottom and -3 at the top, the rest zero.
    const auto row = fx.fill(0, 2 - 3 * p7);
    const std::vector<F> expect_d = {F(2), F(0), F(0), F(0), F(0), F(0), F(0), from_signed(-3)};
    EXPECT_EQ(std::vector<F>(row.begin() + 68, row.begin() + 76), expect_d);
    EXPECT_EQ(row[59], F(1));
    // -1 as an unsigned byte is 255.
    EXPECT_EQ(row[60], F(255));
    EXPECT_EQ(row[76], from_signed(-253));
    EXPECT_EQ(row[77], from_signed(-50331648));
    EXPECT_EQ(first_nonzero({{0, input_constraints(row)}}), -1);
    // Every digit at 64 or at -64 must still satisfy the constraints; the random cases above reach
    // only 63.
    for (const std::int64_t digit : {64, -64}) {
        std::array<std::int64_t, 8> d;
        d.fill(digit);
        const auto r = fx.fill(5, pack129(d));
        for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(r[68 + j], from_signed(digit));
        EXPECT_EQ(first_nonzero({{0, input_constraints(r)}}), -1);
    }
    // Out-of-range descriptors stop the filler.
    fx.records[0].p2 = 30;
    // Offset 30 lies beyond the 8-value strip set at the start of this test, and p1 4 lies beyond
    // the 32-byte chaining value that record 3 reads from byte 24 when p1 is 3.
    EXPECT_THROW(fx.fill(0, 0), platform::Panic);
    fx.records[3].p1 = 4;
    EXPECT_THROW(fx.fill(3, 0), platform::Panic);
}

TEST(InputChip, SingleCellMutationsAreCaught) {
    const InputFixture fx;
    // Record 1 is a matrix-byte row with non-zero noise, so both its byte and digit columns carry
    // values to change.
    const auto base = fx.fill(1, 123456789);
    for (const std::size_t col : {52, 58, 67, 69, 75, 76, 77}) {
        auto row = base;
        row[col] += F(1);
        EXPECT_NE(first_nonzero({{0, input_constraints(row)}}), -1) << col;
    }
}

}  // namespace
