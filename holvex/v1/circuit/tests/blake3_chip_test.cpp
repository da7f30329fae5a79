// The version-1 BLAKE3 chip on a small trace: the two 1024-byte keyed chunk
// hashes of a one-row A and B^T and the jackpot compression, filled by the
// filler from the row program's records, checked against the BLAKE3 library,
// with every chip constraint zero and single-cell changes caught.
#include <gtest/gtest.h>

#include <blake3.h>

#include <random>

#include "holvex/v1/circuit/chip/blake3/constraints.hpp"
#include "holvex/v1/circuit/chip/blake3/trace.hpp"
#include "holvex/v1/circuit/chip/control_and_matid_packed.hpp"
#include "holvex/v1/circuit/lumra_preprocessed_columns.hpp"
#include "holvex/v1/circuit/lumra_program.hpp"
#include "holvex/v1/circuit/tests/v1_chip_support.hpp"

namespace holvex::v1::circuit {
namespace {

using namespace test_support;
using Words8 = std::array<std::uint32_t, 8>;
using chip::blake3::logic::BlakeRowInput;

// Packs 32 bytes into eight 32-bit words little-endian: byte 4i is the low byte of word i, so
// bytes 01 02 03 04 give word 0x04030201.
Words8 words(std::span<const std::uint8_t, 32> bytes) {
    Words8 w{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t b = 0; b < 4; ++b) w[i] |= std::uint32_t{bytes[4 * i + b]} << (8 * b);
    }
    return w;
}

// Reference hash from the BLAKE3 library, keyed with the 32-byte key, with its 32-byte output
// returned in the same word order as the trace's output columns.
Words8 keyed_hash(const std::array<std::uint8_t, 32>& key, std::span<const std::uint8_t> data) {
    blake3_hasher h;
    blake3_hasher_init_keyed(&h, key.data());
    blake3_hasher_update(&h, data.data(), data.size());
    std::array<std::uint8_t, 32> out{};
    blake3_hasher_finalize(&h, out.data(), out.size());
    return words(out);
}

// The filled rows and public inputs, the rows where the A hash, B hash and jackpot output land,
// and the library's three hashes to compare against.
struct SmallTrace {
    std::vector<TraceRow> rows;
    PublicInputs pi{};
    std::size_t root_a = 0, root_b = 0, jackpot_row = 0;
    Words8 hash_a{}, hash_b{}, jackpot_hash{};
};

SmallTrace build() {
    std::mt19937 rng(5);
    std::array<std::vector<std::uint8_t>, 2> strips;
    for (auto& s : strips) {
        s.resize(1024);
        // Values are drawn from -64..64 and stored as two's-complement bytes, the range the matrix
        // byte lookup accepts; each strip is 1024 bytes, one BLAKE3 chunk.
        for (auto& b : s) b = static_cast<std::uint8_t>(static_cast<int>(rng() % 129) - 64);
    }
    std::array<std::uint8_t, 32> job_key{}, jackpot_key{};
    for (std::size_t i = 0; i < 32; ++i) {
        job_key[i] = static_cast<std::uint8_t>(rng());
        jackpot_key[i] = static_cast<std::uint8_t>(rng());
    }
    const auto program = chip::blake3::program::compile_program({1, 1, 1024, 64, {0}, {0}}).program;
    auto records = lumra_program::structure_commitment_hash_in_stark(program.instructions);
    EXPECT_TRUE(records.has_value());
    const auto jackpot = lumra_program::structure_jackpot_blake();
    // The jackpot compression records follow the commitment-hash records, then eight default
    // records pad the table, so the jackpot's last row is n - 9.
    records->insert(records->end(), jackpot.begin(), jackpot.end());
    records->resize(records->size() + 8);  // idle rows

    SmallTrace t;
    const std::size_t n = records->size();
    t.rows.assign(n, TraceRow{});
    std::array<std::uint32_t, 16> transcript{};
    for (auto& w : transcript) w = static_cast<std::uint32_t>(rng());
    t.jackpot_row = n - 9;
    for (std::size_t r = 0; r < n; ++r) {
        const auto& rec = (*records)[r];
        lumra_program::RowLogic logic;
        logic.blake = rec;
        auto& row = t.rows[r];
        // The control word goes in column 11; the control chip then fills its run from column 11
        // using only the row index.
        row[11] = F(lumra_preprocess::control_word(logic, 0));
        utils::row_view::RowView<F> writer(std::span<F>(row), 11);
        chip::control_and_matid_packed::ControlAndMatIDPackedChip::fill_row_trace(r, writer);
        // Wraps to the last record on row 0, so row 0 reads the tweak of the final idle record.
        const auto& prev = (*records)[(r + n - 1) % n];
        // Column 89 takes the record's own cv lookup row if it has one, else the previous record's
        // packed tweak, else NO_TWEAK_WORD.
        row[89] = F(rec.cv_lookup_row ? *rec.cv_lookup_row
                    : prev.tweak      ? lumra_preprocess::packed_tweak(*prev.tweak)
                                      : lumra_preprocess::NO_TWEAK_WORD);
        // Only matrix-dword rows carry message bytes: eight bytes in columns 53..60, taken from
        // strip p2 & 1 starting at byte p1.
        if (rec.input.tag == BlakeRowInput::Tag::MatrixDword) {
            for (std::size_t b = 0; b < 8; ++b) row[53 + b] = F(strips[rec.input.p2 & 1][rec.input.p1 + b]);
        }
        // If several rows carry the flag, the last one is kept as the root row.
        if (rec.is_hash_a) t.root_a = r;
        if (rec.is_hash_b) t.root_b = r;
    }
    // The 16 transcript words are placed in columns 1282..1297 of the jackpot row before the
    // filler runs; the reference message below is the same words serialized little-endian into 64
    // bytes.
    for (std::size_t i = 0; i < 16; ++i) t.rows[t.jackpot_row][1282 + i] = F(transcript[i]);
    chip::blake3::trace::fill_blake_data(std::span<TraceRow>(t.rows), *records, words(job_key), words(jackpot_key));

    t.hash_a = keyed_hash(job_key, strips[0]);
    t.hash_b = keyed_hash(job_key, strips[1]);
    std::array<std::uint8_t, 64> msg{};
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t b = 0; b < 4; ++b) msg[4 * i + b] = static_cast<std::uint8_t>(transcript[i] >> (8 * b));
    }
    t.jackpot_hash = keyed_hash(jackpot_key, msg);
    const auto jk = words(job_key), pk = words(jackpot_key);
    // Public inputs 0..7 hold the job key words and 8..15 the jackpot key words.
    for (std::size_t i = 0; i < 8; ++i) {
        t.pi[i] = F(jk[i]);
        t.pi[8 + i] = F(pk[i]);
    }
    return t;
}

// Control fields are read from column 14 and the chip's constraints from FIRST_COLUMN, with
// columns 53..60 as the message bytes; the view must stop exactly at END_COLUMN, so the chip
// consumes its whole run and no more.
void eval_blake3(Recorder& ev, const Frame& frame) {
    const auto local = std::span<const F>(frame.get_local_values());
    utils::row_view::RowView<const F> ctl_view(local, 14);
    const auto ctl = chip::blake3::Blake3ControlFields<F>::consume_fields(ctl_view);
    utils::row_view::RowView<const F> view(local, chip::blake3::constraints::FIRST_COLUMN);
    chip::blake3::constraints::eval_constraints(ev, frame, view, ctl, local.subspan(53, 8));
    EXPECT_EQ(view.pos(), chip::blake3::constraints::END_COLUMN);
}

// The eight output words sit in columns 1178..1185 as canonical values below 2^32.
Words8 out_words(const TraceRow& row) {
    Words8 w{};
    for (std::size_t i = 0; i < 8; ++i) w[i] = static_cast<std::uint32_t>(row[1178 + i].canonical());
    return w;
}

TEST(V1Blake3Chip, HashesMatchTheLibraryAndConstraintsHold) {
    const auto t = build();
    EXPECT_EQ(out_words(t.rows[t.root_a]), t.hash_a);
    EXPECT_EQ(out_words(t.rows[t.root_b]), t.hash_b);
    EXPECT_EQ(out_words(t.rows[t.jackpot_row]), t.jackpot_hash);
    std::size_t row = 0;
    // first_nonzero gives -1 when every constraint is zero on every row; otherwise the failing row
    // is written to row for the message.
    EXPECT_EQ(first_nonzero(std::span<const TraceRow>(t.rows), t.pi, eval_blake3, &row), -1) << "row " << row;

    struct Case {
        const char* what;
        std::size_t row;
        std::size_t col;
    };
    const Case cases[] = {
        {"window word", 12, 80},     {"round message", 12, 100}, {"initial chaining value", 8, 114},
        {"state bit", 20, 130},      {"state word", 20, 122},    {"carry (half state a)", 20, 386},
        {"output word", 15, 1178},   {"fetched cv", 8, 90},      {"message byte", 3, 55},
        {"jackpot word", t.jackpot_row, 1290},
    };
    // Each case starts from a fresh copy, so exactly one cell differs by one from the valid trace.
    for (const auto& c : cases) {
        auto bad = t.rows;
        bad[c.row][c.col] += F::one();
        EXPECT_NE(first_nonzero(std::span<const TraceRow>(bad), t.pi, eval_blake3), -1) << c.what;
    }
    // A wrong key in the public inputs.
    auto pi = t.pi;
    // Changes the fourth job-key word, so the hashes computed in the trace no longer match the key
    // in the public inputs.
    pi[3] += F::one();
    EXPECT_NE(first_nonzero(std::span<const TraceRow>(t.rows), pi, eval_blake3), -1);
}

}  // namespace
}  // namespace holvex::v1::circuit
