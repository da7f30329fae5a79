// Test helper: small traces of BLAKE3 compressions built from hand-written
// row records, with the control columns and the import/tweak column that the
// preprocessed columns would carry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "holvex/circuit/chip/blake3/logic.hpp"
#include "holvex/circuit/chip/blake3/trace.hpp"
#include "holvex/circuit/tests/chip_test_support.hpp"

namespace holvex::circuit::test_support {

using chip::blake3::logic::BlakeRoundLogic;
using chip::blake3::logic::MsgSource;
using Tweak = chip::blake3::blake3_compress::Blake3Tweak;

// The BLAKE3 flag bits 2..13 of a row's control word.
inline std::uint64_t blake3_control_bits(const BlakeRoundLogic& r) {
    const bool external_import = r.import_cv != 0 && r.msg_source != MsgSource::ChildCv;
    const auto src = r.msg_source;
    std::uint64_t bits = 0;
    auto set = [&](unsigned bit, bool on) { bits |= std::uint64_t{on} << bit; };
    set(2, r.use_jackpot_key == 0 && !external_import);
    set(3, r.use_jackpot_key != 0);
    set(4, r.is_hash_a != 0);
    set(5, r.is_hash_b != 0);
    set(6, r.is_hash_routing != 0);
    set(7, r.is_jackpot_hash != 0);
    set(8, r.import_cv != 0);
    set(9, r.round == 1);
    set(10, r.round == 8);
    set(11, src == MsgSource::MatrixBytes);
    set(12, src == MsgSource::RoutingData || src == MsgSource::ExternalBytes || src == MsgSource::JackpotWords);
    set(13, src == MsgSource::RoutingData || src == MsgSource::ExternalBytes || src == MsgSource::ChildCv);
    return bits;
}

inline std::uint64_t packed_tweak(const Tweak& t) {
    return std::uint64_t{t.counter_low} + (std::uint64_t{t.counter_high} << 32) +
           (std::uint64_t{t.flags & 0xFF} << 48) + (std::uint64_t{t.block_len & 0xFF} << 56);
}

// Column 95 of row r.
inline std::uint64_t import_or_tweak(std::span<const BlakeRoundLogic> records, std::size_t r) {
    const auto& rec = records[r];
    if (rec.import_cv != 0) return rec.import_row;
    const auto& prev = records[(r + records.size() - 1) % records.size()];
    return (prev.has_tweak & 1) ? packed_tweak(prev.tweak) : (std::uint64_t{1} << 62);
}

struct Blake3Rows {
    explicit Blake3Rows(std::size_t n) : records(n), rows(zero_trace(n)) {}

    // A block whose 64 message bytes arrive 8 per row (external bytes);
    // `chained_from` imports the previous block's output row.
    void block(std::size_t s, std::span<const std::uint8_t, 64> bytes, Tweak tweak,
               std::optional<std::size_t> chained_from = std::nullopt,
               MsgSource source = MsgSource::ExternalBytes) {
        for (std::size_t j = 0; j < 8; ++j) {
            auto& r = records[s + j];
            r = BlakeRoundLogic{};
            r.msg_source = source;
            r.round = j + 1;
            for (std::size_t b = 0; b < 8; ++b) rows[s + j][59 + b] = F(bytes[8 * j + b]);
        }
        records[s].has_tweak = 1;
        records[s].tweak = tweak;
        if (chained_from) {
            records[s].import_cv = 1;
            records[s].import_row = *chained_from;
        }
    }
    // A parent of the outputs of rows left and right, keyed with the job key.
    void parent(std::size_t s, std::size_t left, std::size_t right, Tweak tweak) {
        for (std::size_t j = 0; j < 8; ++j) {
            records[s + j] = BlakeRoundLogic{};
            records[s + j].round = j + 1;
        }
        for (auto [j, child] : {std::pair{3u, left}, std::pair{7u, right}}) {
            auto& r = records[s + j];
            r.msg_source = MsgSource::ChildCv;
            r.import_cv = 1;
            r.import_row = child;
            r.p1 = child;
        }
        records[s].has_tweak = 1;
        records[s].tweak = tweak;
    }
    // The jackpot compression of the 16 words under the jackpot key.
    void jackpot(std::size_t s, const std::array<std::uint32_t, 16>& words) {
        for (std::size_t j = 0; j < 8; ++j) {
            records[s + j] = BlakeRoundLogic{};
            records[s + j].round = j + 1;
            records[s + j].tweak = Tweak{0, 64, 27, 0};
        }
        records[s].has_tweak = 1;
        records[s].use_jackpot_key = 1;
        records[s + 7].msg_source = MsgSource::JackpotWords;
        records[s + 7].is_jackpot_hash = 1;
        for (std::size_t i = 0; i < 16; ++i) rows[s + 7][1288 + i] = F(words[i]);
    }
    // Control columns (flags written unpacked into 12 + bit), column 95, then
    // the chip's filler.
    void fill(const std::array<std::uint32_t, 8>& job_key, const std::array<std::uint32_t, 8>& jackpot_key) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto bits = blake3_control_bits(records[r]);
            for (unsigned b = 2; b < 16; ++b) rows[r][12 + b] = F((bits >> b) & 1);
            rows[r][95] = F(import_or_tweak(records, r));
        }
        chip::blake3::trace::fill_blake_data(std::span<TraceRow>(rows), records, job_key, jackpot_key);
    }

    std::vector<BlakeRoundLogic> records;
    std::vector<TraceRow> rows;
};

}  // namespace holvex::circuit::test_support
