// The input chip's trace filler: one row's matrix word, message bytes, noise
// digits and packed noisy values (columns 51..77).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/circuit/chip/blake3/logic.hpp"
#include "holvex/circuit/lumra_noise.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::input::trace {

// The external BLAKE3 inputs of a statement: 64-byte message blocks, then
// 32-byte chaining values.
struct AuxData {
    std::vector<std::array<std::uint8_t, 64>> msgs;
    std::vector<std::array<std::uint8_t, 32>> cvs;
};

// Bytes offset .. offset + 7 of strip `strip` of the A strips (matrix even)
// or the B^T strips (odd), little-endian; and bytes 8 part .. 8 part + 7 of
// external chaining value (is_cv) or message block `index`. Out-of-range
// strips, items or parts are internal failures.
std::uint64_t matrix_word(const lumra_noise::MMSlice& strips, std::uint64_t strip, std::uint64_t offset,
                          std::uint64_t matrix);
std::uint64_t external_word(const AuxData& aux, std::uint64_t part, bool is_cv, std::uint64_t index);

// The chip's columns from the cursor (the first matrix-byte column) on: the
// eight signed bytes of matrix_word, the eight bytes of message_word, the
// digits of the noise word already in the row and the two packed noisy sums;
// the multiplicity column is passed over. One body for every layout.
void write_words(utils::row_view::RowView<trovek::field::GoldilocksField>& view, std::uint64_t matrix_word,
                 std::uint64_t message_word);

// Reads the row's input descriptor from blake_rows[row_index]; the cursor
// stands at 51 and is left at 79 (column 78 untouched). The row must hold its
// preprocessed noise word (67). Descriptors outside the strips or items are
// internal failures.
void fill_row_trace(std::size_t row_index, utils::row_view::RowView<trovek::field::GoldilocksField>& view,
                    const lumra_noise::MMSlice& strips, const AuxData& aux,
                    std::span<const blake3::logic::BlakeRoundLogic> blake_rows);

}  // namespace holvex::circuit::chip::input::trace
