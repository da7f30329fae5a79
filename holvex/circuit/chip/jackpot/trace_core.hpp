// The jackpot chip's trace filler, written once for every trace layout that
// carries the chip: the rotating accumulator buffer, the transcript words and
// the working value of every row. Runs after the matmul filler, sequentially
// over the rows.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/circuit/chip/jackpot/logic.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::jackpot::trace_core {

using F = trovek::field::GoldilocksField;
using logic::JackpotOp;
using utils::trace_utils::from_signed;
using utils::trace_utils::to_signed;

// Column positions in one layout: the matmul accumulators (4), then the
// chip's buffer (4), transcript words (16) and working-value bits (32).
struct Columns {
    std::size_t acc;
    std::size_t buffer;
    std::size_t words;
    std::size_t bits;
};

namespace detail {

inline std::uint32_t stored(std::uint32_t x, std::uint8_t rotation) {
    switch (rotation) {
        case 0:
            return x;
        case 1:
            return std::rotl(x, 19);
        case 2:
            return std::rotl(x, 6);
        default:
            platform::panicf("store_rotation {} out of range", rotation);
    }
}

}  // namespace detail

// jackpot_rows: one record per row (at least as many as rows). A word index
// above 15 is an internal failure.
template <class Row>
void fill(std::span<Row> rows, std::span<const logic::JackpotLogic> jackpot_rows, const Columns& c) {
    const std::size_t n = rows.size();
    if (n == 0) return;
    if (jackpot_rows.size() < n) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", jackpot_rows.size(), n - 1);
    }
    // The buffer: reloaded on end rows, rotated backwards from each end row
    // down to the previous one (wrapping).
    std::vector<std::size_t> ends;
    for (std::size_t r = 0; r < n; ++r) {
        if (jackpot_rows[r].is_end) ends.push_back(r);
    }
    for (const std::size_t a : ends) {
        for (std::size_t i = 0; i < 4; ++i) {
            const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(to_signed(rows[a][c.acc + i])));
            rows[a][c.buffer + i] = from_signed(v);
        }
    }
    for (std::size_t e = 0; e < ends.size(); ++e) {
        const std::size_t a = ends[e];
        const std::size_t b = ends[(e + ends.size() - 1) % ends.size()];
        std::array<F, 4> v{};
        for (std::size_t i = 0; i < 4; ++i) v[i] = rows[a][c.buffer + i];
        for (std::size_t t = 1;; ++t) {
            const std::size_t r = (a + n - t % n) % n;
            if (r == b) break;
            for (std::size_t i = 0; i < 4; ++i) rows[r][c.buffer + i] = v[(t + i) % 4];
        }
    }
    // The words and the working value.
    std::array<std::uint32_t, 16> w{};
    std::uint32_t x = 0;
    for (std::size_t r = 0; r < n; ++r) {
        const auto& rec = jackpot_rows[r];
        if (rec.word > 15) platform::panicf("index out of bounds: the len is 16 but the index is {}", rec.word);
        if (r == 0) {
            if (rec.op == JackpotOp::Start) {
                x = std::rotl(w[rec.word], 13);
            } else {
                w[rec.word] = 0;
            }
        } else {
            switch (rec.op) {
                case JackpotOp::Start:
                    x = std::rotl(w[rec.word], 13);
                    break;
                case JackpotOp::Xor:
                    x ^= static_cast<std::uint32_t>(to_signed(rows[r - 1][c.buffer]));
                    w[rec.word] = detail::stored(x, rec.store_rotation);
                    break;
                case JackpotOp::Unrotate:
                    x = std::rotl(x, 25);
                    w[rec.word] = detail::stored(x, rec.store_rotation);
                    break;
            }
        }
        utils::trace_utils::write_to_trace(std::span<F>(rows[r]), c.words, w);
        utils::trace_utils::write_u32_as_bits(std::span<F>(rows[r]), c.bits, x);
    }
}

}  // namespace holvex::circuit::chip::jackpot::trace_core
