#include "holvex/circuit/chip/blake3/trace.hpp"

#include <vector>

#include "holvex/circuit/chip/blake3/constraints.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "lumra_blake3/compress.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::circuit::chip::blake3::trace {
namespace {

using F = trovek::field::GoldilocksField;
using blake3_compress::State;
using logic::MsgSource;
using utils::trace_utils::read_from_trace;
using utils::trace_utils::write_u32_as_bits;
using Words16 = std::array<std::uint32_t, 16>;
using constraints::MSG_PERMUTATION;

constexpr std::size_t COL_MSG_BYTES = 59;
constexpr std::size_t COL_WINDOW = 79;
constexpr std::size_t COL_CVO = 96;
constexpr std::size_t COL_RM = 104;
constexpr std::size_t COL_CV = 120;
constexpr std::size_t COL_G0 = 128;
constexpr std::size_t COL_G1 = 392;
constexpr std::size_t COL_G2 = 656;
constexpr std::size_t COL_G3 = 920;
constexpr std::size_t COL_OUT = 1184;
constexpr std::size_t COL_JACKPOT = 1288;

struct Job {
    std::size_t first;
    std::size_t last;
    blake3_compress::Blake3Tweak tweak;
};

std::span<F> cols(TraceRow& row) { return std::span<F>(row); }

std::array<std::uint32_t, 8> read8(const TraceRow& row, std::size_t start) {
    std::array<std::uint32_t, 8> out{};
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint32_t>(row[start + i].canonical());
    return out;
}

std::uint32_t bytes_word(const TraceRow& row, std::size_t start) {
    std::uint32_t w = 0;
    for (std::size_t j = 0; j < 4; ++j) w |= (static_cast<std::uint32_t>(row[start + j].canonical()) & 0xFF) << (8 * j);
    return w;
}

std::uint32_t bits_word(const TraceRow& row, std::size_t start) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 32; ++i) w |= static_cast<std::uint32_t>(row[start + i].canonical() & 1) << i;
    return w;
}

TraceRow& at(std::span<TraceRow> rows, std::size_t r) {
    if (r >= rows.size()) platform::panicf("index out of bounds: the len is {} but the index is {}", rows.size(), r);
    return rows[r];
}

// Pass 1 at a full compression's closing row r (first row s): the output, the
// window and round-message columns of its rows.
void close_full_compression(std::span<TraceRow> rows, std::span<const logic::BlakeRoundLogic> records,
                            std::size_t s, std::size_t r, const Words16& w) {
    const std::size_t n = rows.size();
    if (!(records[s].has_tweak & 1)) platform::panic("called `Option::unwrap()` on a `None` value");
    const auto& tweak = records[s].tweak;
    lumra_blake3::hasher::Block block{};
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t b = 0; b < 4; ++b) block[4 * i + b] = static_cast<std::uint8_t>(w[i] >> (8 * b));
    }
    const auto out = lumra_blake3::hasher::compress(read8(rows[s], COL_CV), block, tweak.counter(), tweak.block_len,
                                                    tweak.flags);
    utils::trace_utils::write_to_trace(cols(rows[r]), COL_OUT, out);
    utils::trace_utils::write_to_trace(cols(rows[r]), COL_WINDOW, w);
    // Row r holds the block permuted seven times (the inverse permutation);
    // each earlier row one permutation fewer.
    Words16 rm{};
    for (std::size_t i = 0; i < 16; ++i) rm[MSG_PERMUTATION[i]] = w[i];
    utils::trace_utils::write_to_trace(cols(rows[r]), COL_RM, rm);
    for (std::size_t row = r; row-- > s;) {
        Words16 prev{};
        for (std::size_t i = 0; i < 16; ++i) prev[MSG_PERMUTATION[i]] = rm[i];
        rm = prev;
        utils::trace_utils::write_to_trace(cols(rows[row]), COL_RM, rm);
    }
    // The words of the block that have arrived by row s + j sit in the high
    // window positions; after the block, its tail shifts down through the
    // following rows.
    for (std::size_t j = 0; j < 7; ++j) {
        auto& row = rows[s + j];
        for (std::size_t t = 0; t < 2 * j + 2; ++t) row[COL_WINDOW + 14 - 2 * j + t] = F(w[t]);
    }
    for (std::size_t j = 1; j < 8; ++j) {
        auto& row = rows[(r + j) % n];
        for (std::size_t t = 0; t + 2 * j < 16; ++t) row[COL_WINDOW + t] = F(w[2 * j + t]);
    }
}

std::vector<Job> pass_sequential(std::span<TraceRow> rows, std::span<const logic::BlakeRoundLogic> records,
                                 const KeyWords& job_key, const KeyWords& jackpot_key) {
    const std::size_t n = rows.size();
    std::vector<Job> jobs;
    Words16 w{};
    for (std::size_t r = 0; r < n; ++r) {
        const auto& rec = records[r];
        auto& row = rows[r];
        for (std::size_t i = 0; i < 14; ++i) w[i] = w[i + 2];
        w[14] = w[15] = 0;
        switch (rec.msg_source) {
            case MsgSource::MatrixBytes:
            case MsgSource::RoutingData:
            case MsgSource::ExternalBytes:
                w[14] = bytes_word(row, COL_MSG_BYTES);
                w[15] = bytes_word(row, COL_MSG_BYTES + 4);
                break;
            case MsgSource::ChildCv: {
                const auto child = read8(at(rows, rec.p1), COL_OUT);
                for (std::size_t i = 0; i < 8; ++i) w[8 + i] = child[i];
                break;
            }
            case MsgSource::JackpotWords:
                w = read_from_trace(std::span<const F>(row), COL_JACKPOT);
                break;
            case MsgSource::NoMessage:
                break;
        }
        std::array<std::uint32_t, 8> cvo{};
        if (rec.import_cv != 0) cvo = read8(at(rows, rec.import_row), COL_OUT);
        utils::trace_utils::write_to_trace(cols(row), COL_CVO, cvo);
        const KeyWords& cv = rec.use_jackpot_key != 0                                        ? jackpot_key
                             : (rec.msg_source == MsgSource::ChildCv || rec.import_cv == 0) ? job_key
                                                                                            : cvo;
        utils::trace_utils::write_to_trace(cols(row), COL_CV, cv);

        if (records[(r + 1) % n].round != 1) continue;
        const std::size_t h = rec.round;
        if (h == 0 || h > r + 1) platform::panicf("index out of bounds: the len is {} but the index is {}", n, r + 1 - h);
        const std::size_t s = r + 1 - h;
        if (h == 8) close_full_compression(rows, records, s, r, w);
        jobs.push_back({s, r, (records[s].has_tweak & 1) ? records[s].tweak : blake3_compress::Blake3Tweak{}});
    }
    return jobs;
}

void fill_job(std::span<TraceRow> rows, const Job& job) {
    State state{};
    const auto cv = read8(rows[job.first], COL_CV);
    for (std::size_t i = 0; i < 8; ++i) state[i] = cv[i];
    for (std::size_t i = 0; i < 4; ++i) state[8 + i] = blake3_air::IV_LOW[i];
    state[12] = job.tweak.counter_low;
    state[13] = job.tweak.counter_high;
    state[14] = job.tweak.block_len;
    state[15] = job.tweak.flags;
    for (std::size_t i = job.first; i <= job.last; ++i) {
        auto& row = rows[i];
        write_blake3_state(cols(row), COL_G0, state);
        if (i == job.last) {
            for (std::size_t k = 0; k < 4; ++k) {
                row[COL_OUT + k] = F(state[k] ^ state[8 + k]);
                row[COL_OUT + 4 + k] = F(state[4 + k] ^ state[12 + k]);
            }
            break;
        }
        const auto msg = read_from_trace(std::span<const F>(row), COL_RM);
        const State g0 = state;
        const auto snaps = blake3_compress::compute_blake3_round(state, msg);
        write_blake3_state(cols(row), COL_G1, snaps[0]);
        write_blake3_state(cols(row), COL_G2, snaps[1]);
        write_blake3_state(cols(row), COL_G3, snaps[2]);
        for (std::size_t k = 0; k < 4; ++k) {
            row[COL_OUT + k] = F(snaps[0][4 + k] ^ snaps[0][12 + k]);
            row[COL_OUT + 4 + k] = F(g0[4 + k] ^ g0[12 + k]);
        }
    }
}

// Pass 3 for closing row r with next row q: every new word is the wrapped
// sum of its half step, so the carries stay within their bounds, and the
// second record's b and d bits are the final a and c words.
void fill_closing_row(TraceRow& row, const TraceRow& next) {
    const auto m = read_from_trace(std::span<const F>(row), COL_RM);
    std::array<std::uint32_t, 4> a{}, b{}, c{}, na{}, nc{}, nd{};
    for (std::size_t k = 0; k < 4; ++k) {
        a[k] = static_cast<std::uint32_t>(row[COL_G0 + k].canonical());
        b[k] = bits_word(row, COL_G0 + 4 + 32 * k);
        c[k] = static_cast<std::uint32_t>(row[COL_G0 + 132 + k].canonical());
        na[k] = static_cast<std::uint32_t>(next[COL_G0 + k].canonical());
        nc[k] = static_cast<std::uint32_t>(next[COL_G0 + 132 + k].canonical());
        nd[k] = bits_word(next, COL_G0 + 136 + 32 * k);
    }
    const auto span = cols(row);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t a1 = a[k] + b[k] + m[2 * k];
        const std::uint32_t a2 = a1 + a[k] + m[2 * k + 1];
        const std::uint32_t a3 = a2 + m[8 + 2 * k];
        const std::uint32_t c2 = 2 * c[k];
        const std::uint32_t c3 = nc[k] - nd[(k + 1) % 4];
        row[COL_G1 + k] = F(a1);
        write_u32_as_bits(span, COL_G1 + 4 + 32 * k, a[k]);
        row[COL_G1 + 132 + k] = F(c2);
        write_u32_as_bits(span, COL_G1 + 136 + 32 * k, c[k]);
        row[COL_G2 + k] = F(a2);
        write_u32_as_bits(span, COL_G2 + 4 + 32 * k, 0);
        row[COL_G2 + 132 + k] = F(c2);
        write_u32_as_bits(span, COL_G2 + 136 + 32 * k, 0);
        row[COL_G3 + k] = F(a3);
        write_u32_as_bits(span, COL_G3 + 4 + 32 * ((k + 1) % 4), na[k] - a3 - m[9 + 2 * k]);
        row[COL_G3 + 132 + k] = F(c3);
        write_u32_as_bits(span, COL_G3 + 136 + 32 * ((k + 1) % 4), c3 - c2);
    }
}

}  // namespace

void write_blake3_state(std::span<F> row, std::size_t start, const State& state) {
    if (start + utils::row_view::BLAKE3_STATE_COLUMNS > row.size()) {
        platform::panicf("range end index {} out of range for slice of length {}",
                         start + utils::row_view::BLAKE3_STATE_COLUMNS, row.size());
    }
    for (std::size_t k = 0; k < 4; ++k) {
        row[start + k] = F(state[k]);
        write_u32_as_bits(row, start + 4 + 32 * k, state[4 + k]);
        row[start + 132 + k] = F(state[8 + k]);
        write_u32_as_bits(row, start + 136 + 32 * k, state[12 + k]);
    }
}

void fill_blake_data(std::span<TraceRow> rows, std::span<const logic::BlakeRoundLogic> records,
                     const KeyWords& job_key, const KeyWords& jackpot_key) {
    const std::size_t n = rows.size();
    if (n == 0) return;
    if (records.size() < n) {
        platform::panicf("index out of bounds: the len is {} but the index is {}", records.size(), n - 1);
    }
    const auto jobs = pass_sequential(rows, records, job_key, jackpot_key);
    platform::pool::for_each_index(jobs.size(), [&](std::size_t j) { fill_job(rows, jobs[j]); });
    for (std::size_t r = 0; r < n; ++r) {
        if (records[(r + 1) % n].round == 1) fill_closing_row(rows[r], rows[(r + 1) % n]);
    }
}

}  // namespace holvex::circuit::chip::blake3::trace
