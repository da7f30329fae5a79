// The version-1 BLAKE3 chip's trace filler: columns 73..1185 of every row
// except the preprocessed column 89. The three passes are the current
// version's, over the version-1 columns and row records.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "holvex/v1/circuit/chip/blake3/blake3_compress.hpp"
#include "holvex/v1/circuit/chip/blake3/logic.hpp"
#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::chip::blake3::trace {

using KeyWords = std::array<std::uint32_t, 8>;

// One 264-column state record from `start`: words 0..3, bits of 4..7, words
// 8..11, bits of 12..15.
void write_blake3_state(std::span<trovek::field::GoldilocksField> row, std::size_t start,
                        const blake3_compress::State& state);

// Expects the message bytes (53..60) and the jackpot words (1282..1297) in
// the rows. job_key and jackpot_key: each 32-byte key as eight little-endian
// words. Records shorter than the trace, a looked-up row beyond the trace or
// a compression without tweak are internal failures.
void fill_blake_data(std::span<utils::row_view::TraceRow> rows, std::span<const logic::BlakeRoundLogic> records,
                     const KeyWords& job_key, const KeyWords& jackpot_key);

}  // namespace holvex::v1::circuit::chip::blake3::trace
