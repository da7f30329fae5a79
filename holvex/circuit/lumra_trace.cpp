/*
 * Fills the mining STARK's trace for one job and derives its 48 public inputs. generate_trace
 * starts from one zero row per program row and, in parallel, writes each row's preprocessed
 * columns, lookup tables, packed control, row index and input chip. It then runs the matmul filler
 * in row order, because its accumulators carry from row to row, followed by the jackpot and BLAKE3
 * fillers over the whole trace. After three message rows are blinded, lookup multiplicities are
 * counted into the frequency columns. This step reads every looked-up column, so it runs last.
 */
#include "holvex/circuit/lumra_trace.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "holvex/circuit/chip/blake3/trace.hpp"
#include "holvex/circuit/chip/input/trace.hpp"
#include "holvex/circuit/chip/jackpot/trace.hpp"
#include "holvex/circuit/chip/matmul/trace.hpp"
#include "holvex/circuit/chip/packed_control.hpp"
#include "holvex/circuit/lumra_preprocess.hpp"
#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "vindra/prover_steps.hpp"

namespace holvex::circuit::lumra_trace {

using F = GoldilocksField;
using utils::row_view::NUM_COLUMNS;
using utils::row_view::RowView;
using utils::trace_utils::from_signed;

namespace {

constexpr std::size_t BLINDED_ROWS = 3;
// Column 59 starts the eight message-byte columns, which the first lookup limits to 0..255. Column
// 1184 starts the eight output words.
constexpr std::size_t COL_MESSAGE_BYTES = 59;
constexpr std::size_t COL_OUTPUT = 1184;

// Uses host byte order: on a little-endian host, bytes 01 02 03 04 give the word 0x04030201.
std::array<std::uint32_t, 8> words_of(const std::array<std::uint8_t, 32>& bytes) {
    std::array<std::uint32_t, 8> out{};
    for (std::size_t j = 0; j < 8; ++j) std::memcpy(&out[j], bytes.data() + 4 * j, 4);
    return out;
}

// Writes slots first..first+7. The blocks at 0, 8, 16, 24, 32 and 40 fill all 48 public inputs.
void put_words(PublicInputs& pi, std::size_t first, const std::array<std::uint8_t, 32>& bytes) {
    const auto w = words_of(bytes);
    for (std::size_t j = 0; j < 8; ++j) pi[first + j] = F(w[j]);
}

std::vector<lumra_noise::Row> as_signed(const std::vector<std::vector<std::uint8_t>>& rows) {
    std::vector<lumra_noise::Row> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.emplace_back(r.begin(), r.end());
    return out;
}

// Loops because getrandom may return fewer bytes than asked. An interrupted call is retried, and
// any other failure panics.
void os_random(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            platform::panicf("getrandom failed: {}", std::strerror(errno));
        }
        done += static_cast<std::size_t>(got);
    }
}

// A uniform field element from the system's random source.
F random_element() {
    // Draws at or above the field order are rejected and redrawn, so every field element is
    // equally likely.
    for (;;) {
        std::array<std::uint8_t, 8> b{};
        os_random(b);
        std::uint64_t v = 0;
        std::memcpy(&v, b.data(), 8);
        if (v < F::ORDER) return F(v);
    }
}

}  // namespace

// Values are clamped at each table's last entry, so rows past a table's size repeat that entry.
// For row 0, x = -128, and column 8 gets 256·(-128) + 128 = -32640.
void write_table_columns(TraceRow& row, std::size_t i) {
    const std::int64_t x = static_cast<std::int64_t>(std::min<std::size_t>(i, 255)) - 128;
    row[0] = F(std::min<std::size_t>(i, 255));
    row[2] = F(std::min<std::size_t>(i, 8191));
    row[4] = from_signed(static_cast<std::int64_t>(std::min<std::size_t>(i, 128)) - 64);
    row[6] = from_signed(x);
    row[8] = from_signed(256 * x + ((x % 256) + 256) % 256);
    row[9] = F(i > 127 ? 1 : 0);
}

void fill_lookup_table_frequencies(std::span<TraceRow> rows, std::span<const vindra::lookup::Lookup> lookups) {
    const std::size_t n = rows.size();
    for (const auto& l : lookups) {
        const auto& fc = l.frequencies;
        // Counts are written straight into the frequency column. It must therefore be exactly one
        // local column with coefficient one, with no next-row term and no constant.
        if (fc.local_terms.size() != 1 || fc.local_terms[0].second != F::one() || !fc.next_terms.empty() ||
            !fc.constant.is_zero()) {
            platform::panic("Frequency column should be a single column");
        }
        if (fc.local_terms[0].first >= NUM_COLUMNS) platform::panic("frequency column beyond the trace");
    }
    auto counts = platform::pool::map(lookups.size(), [&](std::size_t li) {
        const auto& l = lookups[li];
        std::unordered_map<std::uint64_t, std::size_t> table;
        table.reserve(n);
        // Maps each table value to a row. Where clamped rows repeat a value, the last such row
        // wins and receives every count for that value.
        for (std::size_t r = 0; r < n; ++r) table[l.table.eval<F>(std::span<const F>(rows[r])).canonical()] = r;
        auto per_column = platform::pool::map(l.columns.size(), [&](std::size_t ci) {
            std::vector<std::uint64_t> c(n, 0);
            for (std::size_t r = 0; r < n; ++r) {
                // Row n-1's next row wraps to row 0, matching the cyclic trace the filters and
                // columns are evaluated on.
                const std::span<const F> local(rows[r]), next(rows[(r + 1) % n]);
                // A row counts only when its filter is exactly one. A looking value absent from
                // the table adds nothing.
                if (l.filters[ci].eval_filter(local, next) != F::one()) continue;
                const auto it = table.find(l.columns[ci].eval_with_next(local, next).canonical());
                if (it != table.end()) ++c[it->second];
            }
            return c;
        });
        std::vector<std::uint64_t> sum(n, 0);
        for (const auto& c : per_column) {
            for (std::size_t r = 0; r < n; ++r) sum[r] += c[r];
        }
        return sum;
    });
    // Counts are written only after every lookup has been counted, so no count reads a frequency
    // column that is still changing.
    for (std::size_t li = 0; li < lookups.size(); ++li) {
        const std::size_t col = lookups[li].frequencies.local_terms[0].first;
        for (std::size_t r = 0; r < n; ++r) rows[r][col] = F(counts[li][r]);
    }
}

platform::Result<Trace> generate_trace(const std::array<std::int32_t, 4>& initial_accumulators,
                                       const lumra_stark::LumraStarkConfig& config,
                                       std::span<const vindra::lookup::Lookup> lookups,
                                       const api::proof::PublicProofParams& public_params,
                                       api::proof::PrivateProofParams private_params) {
    const auto& compiled = config.compiled;
    // The columns are generated against this config's rows. Each must lie inside the trace width
    // and cover all n rows, or the code panics.
    auto pre = TRY(lumra_preprocess::generate_preprocessed(compiled, &config.rows));
    const std::size_t n = config.rows.size();
    for (const auto& c : pre.columns) {
        if (c.index >= NUM_COLUMNS || c.values.size() < n) platform::panic("preprocessed column does not fit the trace");
    }
    Trace out;
    out.rows.resize(n);  // all zeros

    lumra_noise::MMSlice strips{as_signed(private_params.s_a), as_signed(private_params.s_b),
                                as_signed(private_params.s_routing)};
    const chip::input::trace::AuxData aux{std::move(private_params.external_msgs),
                                          std::move(private_params.external_cvs)};
    // Everything but the matmul filler is row-local; the accumulators carry
    // from row to row, so that filler runs in order afterwards.
    platform::pool::for_each_index(n, [&](std::size_t r) {
        TraceRow& row = out.rows[r];
        for (const auto& c : pre.columns) row[c.index] = c.values[r];
        write_table_columns(row, r);
        // Packed control writes from column 11 on. Column 50 then gets the row index that the
        // chaining-value table is keyed by.
        RowView<F> view(std::span<F>(row), 11);
        chip::packed_control::ControlAndMatIDPackedChip::fill_row_trace(view, r);
        row[50] = F(r);
        view.set_pos(51);
        chip::input::trace::fill_row_trace(r, view, strips, aux, config.blake_rows);
    });
    // acc starts at the STARK's initial accumulators and is updated in place, so rows must be
    // filled in ascending order.
    chip::matmul::trace::Accumulators acc = initial_accumulators;
    for (std::size_t r = 0; r < n; ++r) {
        RowView<F> view(std::span<F>(out.rows[r]), 1193);
        chip::matmul::trace::fill_row_trace(strips, pre.noise, acc, config.matmul_rows, r, view);
    }
    // These fillers run after matmul over the whole trace. The BLAKE3 one is given the job key and
    // the second seed as words.
    chip::jackpot::trace::fill_cumsum_buffer_xor_jackpot(std::span<TraceRow>(out.rows), config.jackpot_rows);
    chip::blake3::trace::fill_blake_data(std::span<TraceRow>(out.rows), config.blake_rows, words_of(compiled.job_key),
                                         words_of(compiled.seeds.second));

    const std::size_t len = TRY(lumra_program::program_length(compiled));
    // The check keeps len - 8 from underflowing and keeps the blinded rows inside the trace.
    if (len > n || len < lumra_program::ROWS_PER_COMPRESSION) platform::panic("program length beyond the trace");
    // The first three rows of the jackpot compression read no message: random
    // bytes there hide the trace's low-degree extension without touching any
    // constraint (the u8 lookup counts them like any other byte).
    for (std::size_t b = 0; b < BLINDED_ROWS; ++b) {
        // len - 8 is the first row of the last compression. For len = 8200, rows 8192, 8193 and
        // 8194 are blinded.
        TraceRow& row = out.rows[len - lumra_program::ROWS_PER_COMPRESSION + b];
        // Each random element is reduced to a byte, so the u8 range lookup still finds it.
        for (std::size_t j = 0; j < 8; ++j) row[COL_MESSAGE_BYTES + j] = F(random_element().canonical() % 256);
    }

    // Runs after blinding, so the random bytes are counted in the range table's frequencies.
    fill_lookup_table_frequencies(std::span<TraceRow>(out.rows), lookups);

    put_words(out.public_inputs, 0, compiled.job_key);
    put_words(out.public_inputs, 8, compiled.seeds.second);
    put_words(out.public_inputs, 16, public_params.hash_a);
    put_words(out.public_inputs, 24, public_params.hash_b);
    // Without moe, slots 32..39 keep Trace's default values.
    if (public_params.moe) put_words(out.public_inputs, 32, public_params.moe->hash_routing);
    for (std::size_t j = 0; j < 8; ++j) {
        // The last program row's eight output columns are taken, keeping the low 32 bits of each.
        out.public_inputs[40 + j] = F(out.rows[len - 1][COL_OUTPUT + j].canonical() & 0xFFFFFFFFu);
    }
    return out;
}

std::vector<trovek::field::PolynomialValues<F>> to_columns(std::span<const TraceRow> rows) {
    // Transposes the rows into one polynomial of values per trace column.
    return vindra::prover::trace_rows_to_poly_values<NUM_COLUMNS>(rows);
}

}  // namespace holvex::circuit::lumra_trace
