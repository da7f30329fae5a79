/*
 * Fills the prover's trace and public inputs for one job. generate_trace first checks the private
 * strips and recomputes the preprocessed columns and noise from the STARK's stored rows. It then
 * fills rows in order with preprocessed values, table columns, the control and input chips and the
 * matmul chip. This loop runs in sequence because the matmul accumulators carry from one row to
 * the next. Whole-trace passes then fill jackpot and BLAKE3 data and put random bytes into three
 * rows, and lookup frequencies are counted last, after every looked-up value is final.
 */
#include "holvex/v1/circuit/lumra_trace.hpp"

#include <algorithm>

#include "holvex/circuit/chip/matmul/trace.hpp"
#include "holvex/circuit/lookup_frequencies.hpp"
#include "holvex/v1/circuit/chip/blake3/trace.hpp"
#include "holvex/v1/circuit/chip/control_and_matid_packed.hpp"
#include "holvex/v1/circuit/chip/input/trace.hpp"
#include "holvex/v1/circuit/chip/jackpot/trace.hpp"
#include "holvex/v1/circuit/lumra_preprocessed_columns.hpp"
#include "holvex/v1/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::v1::circuit::lumra_trace {
namespace {

using F = trovek::field::GoldilocksField;
using utils::trace_utils::from_signed;

// Builds little-endian 32-bit words, so bytes 01 02 03 04 give 0x04030201.
std::array<std::uint32_t, 8> key_words(const api::proof_utils::Bytes32& key) {
    std::array<std::uint32_t, 8> w{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t b = 0; b < 4; ++b) w[i] |= std::uint32_t{key[4 * i + b]} << (8 * b);
    }
    return w;
}

void put_limbs(PublicInputs& pi, std::size_t first, const api::proof_utils::Bytes32& value) {
    const auto w = key_words(value);
    for (std::size_t i = 0; i < 8; ++i) pi[first + i] = F(w[i]);
}

// Panics unless there are h A strips and w B strips, each of length k minus k mod rank.
void check_strips(const api::proof_utils::CompiledPublicParams& c, const api::proof::PrivateProofParams& p) {
    if (c.rank == 0) platform::panic("attempt to calculate the remainder with a divisor of zero");
    const std::uint64_t k_used = c.k - c.k % c.rank;
    if (p.s_a.size() != c.h) platform::panic("assertion failed: s_a must have h strips");
    if (p.s_b.size() != c.w) platform::panic("assertion failed: s_b must have w strips");
    for (const auto* side : {&p.s_a, &p.s_b}) {
        for (const auto& strip : *side) {
            if (strip.size() != k_used) platform::panicf("strips has length={} but should be {}", strip.size(), k_used);
        }
    }
}

// Reinterprets each byte as int8, so 0xFF becomes −1.
holvex::circuit::lumra_noise::Row signed_row(const std::vector<std::uint8_t>& bytes) {
    holvex::circuit::lumra_noise::Row out(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<std::int8_t>(bytes[i]);
    return out;
}

// The table columns of row r (u8, 13-bit, int7, i8, pair value, sign flag).
void write_tables(TraceRow& row, std::size_t r) {
    // Each table column counts up with the row number and then holds its last value. Example for r
    // = 3: x = −125, so column 8 holds 256·(−125) + 131 = −31869, and column 9 holds 0.
    row[0] = F(std::min<std::uint64_t>(r, 255));
    row[2] = F(std::min<std::uint64_t>(r, 8191));
    row[4] = from_signed(static_cast<std::int64_t>(std::min<std::uint64_t>(r, 128)) - 64);
    const std::int64_t x = static_cast<std::int64_t>(std::min<std::uint64_t>(r, 255)) - 128;
    row[6] = from_signed(x);
    row[8] = from_signed(256 * x + (x & 0xFF));
    row[9] = F(r >= 128 ? 1 : 0);
}

}  // namespace

std::uint64_t used_rows(const api::proof_utils::CompiledPublicParams& compiled) {
    return lumra_program::expected_used_rows(compiled);
}

platform::Result<Trace> generate_trace(const lumra_stark::LumraStark& stark,
                                       const api::proof::PublicProofParams& public_params,
                                       api::proof::PrivateProofParams private_params) {
    const auto& compiled = stark.compiled;
    check_strips(compiled, private_params);
    const auto lookups = stark.lookups();

    // Passing the stored rows avoids rebuilding the row program.
    auto pre = lumra_preprocess::generate_preprocessed(compiled, std::span<const lumra_program::RowLogic>(stark.rows));
    if (!pre) return std::unexpected(pre.error());
    const auto& [columns, noise] = *pre;

    holvex::circuit::lumra_noise::MMSlice strips;
    for (const auto& s : private_params.s_a) strips.a.push_back(signed_row(s));
    for (const auto& s : private_params.s_b) strips.bt.push_back(signed_row(s));
    chip::input::trace::AuxData aux;
    aux.msgs.assign(private_params.external_msgs.begin(), private_params.external_msgs.end());
    aux.cvs.assign(private_params.external_cvs.begin(), private_params.external_cvs.end());

    const std::size_t n = stark.rows.size();
    Trace trace;
    trace.rows.resize(n);
    platform::pool::for_each_index(n, [&](std::size_t r) { trace.rows[r].fill(F::zero()); });

    // The accumulators start from accumulator_seed and are carried through every row, so the loop
    // below must run rows in order.
    holvex::circuit::chip::matmul::trace::Accumulators acc = stark.accumulator_seed;
    for (std::size_t r = 0; r < n; ++r) {
        auto& row = trace.rows[r];
        for (const auto& [c, values] : columns) row.at(c) = F(values.at(r));
        write_tables(row, r);
        // The writer starts at COL_CONTROL and advances as the chips write. The control chip, the
        // row index and the input chip must therefore keep this order before the writer jumps to
        // COL_MATMUL.
        utils::row_view::RowView<F> writer(std::span<F>(row), lumra_layout::COL_CONTROL);
        chip::control_and_matid_packed::ControlAndMatIDPackedChip::fill_row_trace(r, writer);
        writer.write(F(r));
        chip::input::trace::fill_row_trace(r, writer, strips, aux, stark.blake_logic);
        writer.set_pos(lumra_layout::COL_MATMUL);
        holvex::circuit::chip::matmul::trace::fill_row_trace(strips, noise, acc, stark.matmul_logic, r, writer);
    }
    // These passes run over the whole trace and need the per-row columns already filled.
    chip::jackpot::trace::fill_cumsum_buffer_xor_jackpot(std::span<TraceRow>(trace.rows), stark.jackpot_logic);
    chip::blake3::trace::fill_blake_data(std::span<TraceRow>(trace.rows), stark.blake_logic,
                                         key_words(compiled.job_key), key_words(compiled.noise_seeds.second));

    const std::uint64_t p = used_rows(compiled);
    // The jackpot compression takes rows p − 8 to p − 1, so p must be at least 8 and at most the
    // row count.
    if (p > n || p < 8) platform::panicf("index out of bounds: the len is {} but the index is {}", n, p - 1);
    // Twenty-four random field values, each reduced mod 256, fill eight message-byte columns in
    // each of rows p − 8 to p − 6.
    const auto noise_bytes = F::rand_vec(24);
    for (std::size_t b = 0; b < 3; ++b) {
        for (std::size_t t = 0; t < 8; ++t) {
            trace.rows[p - 8 + b][lumra_layout::COL_MSG_BYTES + t] = F(noise_bytes[8 * b + t].canonical() % 256);
        }
    }

    // Frequencies are counted after every looked-up column is final, including the random bytes.
    if (auto st = holvex::circuit::lookup_frequencies::fill_lookup_table_frequencies(std::span<TraceRow>(trace.rows),
                                                                                      std::span(lookups));
        !st) {
        return std::unexpected(st.error());
    }

    put_limbs(trace.public_inputs, lumra_layout::PI_JOB_KEY, compiled.job_key);
    put_limbs(trace.public_inputs, lumra_layout::PI_JACKPOT_KEY, compiled.noise_seeds.second);
    put_limbs(trace.public_inputs, lumra_layout::PI_HASH_A, public_params.hash_a);
    put_limbs(trace.public_inputs, lumra_layout::PI_HASH_B, public_params.hash_b);
    // The jackpot hash is read from the output words of the last used row, keeping only the low 32
    // bits of each.
    for (std::size_t j = 0; j < 8; ++j) {
        trace.public_inputs[lumra_layout::PI_JACKPOT_HASH + j] =
            F(trace.rows[p - 1][lumra_layout::COL_OUTPUT_CV + j].canonical() & 0xFFFFFFFFu);
    }
    return trace;
}

}  // namespace holvex::v1::circuit::lumra_trace
