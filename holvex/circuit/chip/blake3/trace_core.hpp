// The three passes of the BLAKE3 chip's trace filler, written once for every
// trace layout that carries the chip: the layout gives the chip's column
// positions and the row type, the caller turns its row-program records into
// one `RowPlan` per row.
//
//  1. sequential, row by row: keeps the 16-word message window, resolves
//     imported chaining values, writes the imported and input chaining
//     values, and, when a full compression closes, computes its output
//     natively (so that later rows can import it) and writes the window and
//     round-message columns of its eight rows;
//  2. parallel over compressions: the four state records and the output words
//     of every row;
//  3. sequential: the three later state records of every closing row, chosen
//     so that the unfiltered carry and booleanity constraints hold into the
//     next compression's first state and the second record carries the bits
//     of the final a and c words.
// Violated invariants of the row program (plans shorter than the trace,
// out-of-range rows, a full compression without tweak) are internal failures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/circuit/chip/blake3/blake3_air.hpp"
#include "holvex/circuit/chip/blake3/blake3_compress.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "lumra_blake3/compress.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::circuit::chip::blake3::trace_core {

using F = trovek::field::GoldilocksField;
using KeyWords = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;
using blake3_compress::Blake3Tweak;
using blake3_compress::State;

inline constexpr std::array<std::size_t, 16> MSG_PERMUTATION = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// Column positions of the chip in one layout. The four state records follow
// each other from `state`.
struct Columns {
    std::size_t msg_bytes;  // the input chip's eight message bytes
    std::size_t window;     // 16 message-window words
    std::size_t cvo;        // 8 imported chaining-value words
    std::size_t rm;         // 16 round-message words
    std::size_t cv;         // 8 input chaining-value words
    std::size_t state;      // four records of 264 columns
    std::size_t out;        // 8 output words
    std::size_t jackpot;    // the 16 jackpot transcript words
    std::size_t g(std::size_t i) const { return state + i * utils::row_view::BLAKE3_STATE_COLUMNS; }
};

enum class MsgKind : std::uint8_t { Bytes, ChildCv, JackpotWords, None };

// What the filler needs of one row's record.
struct RowPlan {
    MsgKind msg = MsgKind::None;
    std::uint64_t child_row = 0;  // MsgKind::ChildCv: the row whose output fills window words 8..15
    bool import_cv = false;
    std::uint64_t import_row = 0;
    bool jackpot_key = false;
    std::uint64_t round = 1;
    bool has_tweak = false;
    Blake3Tweak tweak{};
};

namespace detail {

struct Job {
    std::size_t first;
    std::size_t last;
    Blake3Tweak tweak;
};

template <class Row>
std::array<std::uint32_t, 8> read8(const Row& row, std::size_t start) {
    std::array<std::uint32_t, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint32_t>(row[start + i].canonical());
    return out;
}

template <class Row>
std::uint32_t bytes_word(const Row& row, std::size_t start) {
    std::uint32_t w = 0;
    for (std::size_t j = 0; j < 4; ++j) w |= (static_cast<std::uint32_t>(row[start + j].canonical()) & 0xFF) << (8 * j);
    return w;
}

template <class Row>
std::uint32_t bits_word(const Row& row, std::size_t start) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 32; ++i) w |= static_cast<std::uint32_t>(row[start + i].canonical() & 1) << i;
    return w;
}

template <class Row>
Row& at(std::span<Row> rows, std::size_t r) {
    if (r >= rows.size()) platform::panicf("index out of bounds: the len is {} but the index is {}", rows.size(), r);
    return rows[r];
}

template <class Row>
void put(Row& row, std::size_t start, std::span<const std::uint32_t> words) {
    utils::trace_utils::write_to_trace(std::span<F>(row), start, words);
}

// Pass 1 at a full compression's closing row r (first row s): the output, the
// window and round-message columns of its rows.
template <class Row>
void close_full_compression(std::span<Row> rows, std::span<const RowPlan> plans, std::size_t s, std::size_t r,
                            const Words16& w, const Columns& c) {
    const std::size_t n = rows.size();
    if (!plans[s].has_tweak) platform::panic("called `Option::unwrap()` on a `None` value");
    const auto& tweak = plans[s].tweak;
    lumra_blake3::hasher::Block block{};
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t b = 0; b < 4; ++b) block[4 * i + b] = static_cast<std::uint8_t>(w[i] >> (8 * b));
    }
    const auto out =
        lumra_blake3::hasher::compress(read8(rows[s], c.cv), block, tweak.counter(), tweak.block_len, tweak.flags);
    put(rows[r], c.out, out);
    put(rows[r], c.window, w);
    // Row r holds the block permuted seven times (the inverse permutation);
    // each earlier row one permutation fewer.
    Words16 rm{};
    for (std::size_t i = 0; i < 16; ++i) rm[MSG_PERMUTATION[i]] = w[i];
    put(rows[r], c.rm, rm);
    for (std::size_t row = r; row-- > s;) {
        Words16 prev{};
        for (std::size_t i = 0; i < 16; ++i) prev[MSG_PERMUTATION[i]] = rm[i];
        rm = prev;
        put(rows[row], c.rm, rm);
    }
    // The words of the block that have arrived by row s + j sit in the high
    // window positions; after the block, its tail shifts down through the
    // following rows.
    for (std::size_t j = 0; j < 7; ++j) {
        auto& row = rows[s + j];
        for (std::size_t t = 0; t < 2 * j + 2; ++t) row[c.window + 14 - 2 * j + t] = F(w[t]);
    }
    for (std::size_t j = 1; j < 8; ++j) {
        auto& row = rows[(r + j) % n];
        for (std::size_t t = 0; t + 2 * j < 16; ++t) row[c.window + t] = F(w[2 * j + t]);
    }
}

template <class Row>
std::vector<Job> pass_sequential(std::span<Row> rows, std::span<const RowPlan> plans, const KeyWords& job_key,
                                 const KeyWords& jackpot_key, const Columns& c) {
    const std::size_t n = rows.size();
    std::vector<Job> jobs;
    Words16 w{};
    for (std::size_t r = 0; r < n; ++r) {
        const auto& plan = plans[r];
        auto& row = rows[r];
        for (std::size_t i = 0; i < 14; ++i) w[i] = w[i + 2];
        w[14] = w[15] = 0;
        switch (plan.msg) {
            case MsgKind::Bytes:
                w[14] = bytes_word(row, c.msg_bytes);
                w[15] = bytes_word(row, c.msg_bytes + 4);
                break;
            case MsgKind::ChildCv: {
                const auto child = read8(at(rows, plan.child_row), c.out);
                for (std::size_t i = 0; i < 8; ++i) w[8 + i] = child[i];
                break;
            }
            case MsgKind::JackpotWords:
                w = utils::trace_utils::read_from_trace(std::span<const F>(row), c.jackpot);
                break;
            case MsgKind::None:
                break;
        }
        std::array<std::uint32_t, 8> cvo{};
        if (plan.import_cv) cvo = read8(at(rows, plan.import_row), c.out);
        put(row, c.cvo, cvo);
        const KeyWords& cv = plan.jackpot_key                                          ? jackpot_key
                             : (plan.msg == MsgKind::ChildCv || !plan.import_cv) ? job_key
                                                                                 : cvo;
        put(row, c.cv, cv);

        if (plans[(r + 1) % n].round != 1) continue;
        const std::size_t h = plan.round;
        if (h == 0 || h > r + 1) platform::panicf("index out of bounds: the len is {} but the index is {}", n, r + 1 - h);
        const std::size_t s = r + 1 - h;
        if (h == 8) close_full_compression(rows, plans, s, r, w, c);
        jobs.push_back({s, r, plans[s].has_tweak ? plans[s].tweak : Blake3Tweak{}});
    }
    return jobs;
}

template <class Row>
void write_state(Row& row, std::size_t start, const State& state) {
    const std::span<F> cols(row);
    if (start + utils::row_view::BLAKE3_STATE_COLUMNS > cols.size()) {
        platform::panicf("range end index {} out of range for slice of length {}",
                         start + utils::row_view::BLAKE3_STATE_COLUMNS, cols.size());
    }
    for (std::size_t k = 0; k < 4; ++k) {
        cols[start + k] = F(state[k]);
        utils::trace_utils::write_u32_as_bits(cols, start + 4 + 32 * k, state[4 + k]);
        cols[start + 132 + k] = F(state[8 + k]);
        utils::trace_utils::write_u32_as_bits(cols, start + 136 + 32 * k, state[12 + k]);
    }
}

template <class Row>
void fill_job(std::span<Row> rows, const Job& job, const Columns& c) {
    State state{};
    const auto cv = read8(rows[job.first], c.cv);
    for (std::size_t i = 0; i < 8; ++i) state[i] = cv[i];
    for (std::size_t i = 0; i < 4; ++i) state[8 + i] = blake3_air::IV_LOW[i];
    state[12] = job.tweak.counter_low;
    state[13] = job.tweak.counter_high;
    state[14] = job.tweak.block_len;
    state[15] = job.tweak.flags;
    for (std::size_t i = job.first; i <= job.last; ++i) {
        auto& row = rows[i];
        write_state(row, c.g(0), state);
        if (i == job.last) {
            for (std::size_t k = 0; k < 4; ++k) {
                row[c.out + k] = F(state[k] ^ state[8 + k]);
                row[c.out + 4 + k] = F(state[4 + k] ^ state[12 + k]);
            }
            break;
        }
        const auto msg = utils::trace_utils::read_from_trace(std::span<const F>(row), c.rm);
        const State g0 = state;
        const auto snaps = blake3_compress::compute_blake3_round(state, msg);
        write_state(row, c.g(1), snaps[0]);
        write_state(row, c.g(2), snaps[1]);
        write_state(row, c.g(3), snaps[2]);
        for (std::size_t k = 0; k < 4; ++k) {
            row[c.out + k] = F(snaps[0][4 + k] ^ snaps[0][12 + k]);
            row[c.out + 4 + k] = F(g0[4 + k] ^ g0[12 + k]);
        }
    }
}

// Pass 3 for a closing row with its next row: every new word is the wrapped
// sum of its half step, so the carries stay within their bounds, and the
// second record's b and d bits are the final a and c words.
template <class Row>
void fill_closing_row(Row& row, const Row& next, const Columns& c) {
    using utils::trace_utils::write_u32_as_bits;
    const auto m = utils::trace_utils::read_from_trace(std::span<const F>(row), c.rm);
    const std::size_t g0 = c.g(0), g1 = c.g(1), g2 = c.g(2), g3 = c.g(3);
    std::array<std::uint32_t, 4> a{}, b{}, cw{}, na{}, nc{}, nd{};
    for (std::size_t k = 0; k < 4; ++k) {
        a[k] = static_cast<std::uint32_t>(row[g0 + k].canonical());
        b[k] = bits_word(row, g0 + 4 + 32 * k);
        cw[k] = static_cast<std::uint32_t>(row[g0 + 132 + k].canonical());
        na[k] = static_cast<std::uint32_t>(next[g0 + k].canonical());
        nc[k] = static_cast<std::uint32_t>(next[g0 + 132 + k].canonical());
        nd[k] = bits_word(next, g0 + 136 + 32 * k);
    }
    const std::span<F> span(row);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t a1 = a[k] + b[k] + m[2 * k];
        const std::uint32_t a2 = a1 + a[k] + m[2 * k + 1];
        const std::uint32_t a3 = a2 + m[8 + 2 * k];
        const std::uint32_t c2 = 2 * cw[k];
        const std::uint32_t c3 = nc[k] - nd[(k + 1) % 4];
        row[g1 + k] = F(a1);
        write_u32_as_bits(span, g1 + 4 + 32 * k, a[k]);
        row[g1 + 132 + k] = F(c2);
        write_u32_as_bits(span, g1 + 136 + 32 * k, cw[k]);
        row[g2 + k] = F(a2);
        write_u32_as_bits(span, g2 + 4 + 32 * k, 0);
        row[g2 + 132 + k] = F(c2);
        write_u32_as_bits(span, g2 + 136 + 32 * k, 0);
        row[g3 + k] = F(a3);
        write_u32_as_bits(span, g3 + 4 + 32 * ((k + 1) % 4), na[k] - a3 - m[9 + 2 * k]);
        row[g3 + 132 + k] = F(c3);
        write_u32_as_bits(span, g3 + 136 + 32 * ((k + 1) % 4), c3 - c2);
    }
}

}  // namespace detail

// Fills the chip's columns of every row from the plans (one per row, at
// least as many as rows). job_key and jackpot_key: the two keys as eight
// little-endian words each.
template <class Row>
void fill(std::span<Row> rows, std::span<const RowPlan> plans, const KeyWords& job_key, const KeyWords& jackpot_key,
          const Columns& c) {
    const std::size_t n = rows.size();
    if (n == 0) return;
    if (plans.size() < n) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", plans.size(), n - 1);
    }
    const auto jobs = detail::pass_sequential(rows, plans, job_key, jackpot_key, c);
    platform::pool::for_each_index(jobs.size(), [&](std::size_t j) { detail::fill_job(rows, jobs[j], c); });
    for (std::size_t r = 0; r < n; ++r) {
        if (plans[(r + 1) % n].round == 1) detail::fill_closing_row(rows[r], rows[(r + 1) % n], c);
    }
}

// The same from a layout's own row records, turned into plans by `plan_of`;
// records shorter than the trace are an internal failure.
template <class Row, class Record, class PlanOf>
void fill_from_records(std::span<Row> rows, std::span<const Record> records, PlanOf&& plan_of,
                       const KeyWords& job_key, const KeyWords& jackpot_key, const Columns& c) {
    const std::size_t n = rows.size();
    if (n == 0) return;
    if (records.size() < n) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", records.size(), n - 1);
    }
    std::vector<RowPlan> plans(n);
    for (std::size_t r = 0; r < n; ++r) plans[r] = plan_of(records[r]);
    fill(rows, std::span<const RowPlan>(plans), job_key, jackpot_key, c);
}

}  // namespace holvex::circuit::chip::blake3::trace_core
