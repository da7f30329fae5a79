// The BLAKE3 chip's trace filler: columns 79..1191 of every row.
//
// Three passes:
//  1. sequential, row by row: keeps the 16-word message window, resolves
//     imported chaining values, writes the imported and input chaining values
//     (96..103, 120..127), and, when a full compression closes, computes its
//     output natively (so that later rows can import it) and writes the
//     window and round-message columns of its eight rows;
//  2. parallel over compressions: the four state records and the output words
//     of every row;
//  3. sequential: the three later state records of every closing row, chosen
//     so that the unfiltered carry and booleanity constraints hold into the
//     next compression's first state and the second record carries the bits
//     of the final a and c words.
// Expects the trace to hold the preprocessed columns, the message bytes
// (59..66) and the jackpot words (1288..1303) already. Violated invariants of
// the row program (records shorter than the trace, out-of-range rows, a full
// compression without tweak) are internal failures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/circuit/chip/blake3/blake3_compress.hpp"
#include "holvex/circuit/chip/blake3/logic.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::blake3::trace {

using utils::row_view::TraceRow;
using KeyWords = std::array<std::uint32_t, 8>;

// One state record from `start`: words 0..3, bits of 4..7, words 8..11, bits
// of 12..15.
void write_blake3_state(std::span<trovek::field::GoldilocksField> row, std::size_t start,
                        const blake3_compress::State& state);

// job_key: public inputs 0..7; jackpot_key: the second commitment seed,
// public inputs 8..15 (each 32 bytes as eight little-endian words).
void fill_blake_data(std::span<TraceRow> rows, std::span<const logic::BlakeRoundLogic> records,
                     const KeyWords& job_key, const KeyWords& jackpot_key);

}  // namespace holvex::circuit::chip::blake3::trace
