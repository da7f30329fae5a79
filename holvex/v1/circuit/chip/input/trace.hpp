// The version-1 input chip's filler: one row's matrix bytes, message bytes,
// noise digits and packed noisy sums (columns 45..71), from the row's BLAKE3
// input record. The column writing is the current version's.
#pragma once

#include <cstddef>
#include <span>

#include "holvex/circuit/chip/input/trace.hpp"
#include "holvex/v1/circuit/chip/blake3/logic.hpp"
#include "holvex/v1/circuit/lumra_noise.hpp"
#include "holvex/v1/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::chip::input::trace {

// External 64-byte message blocks and 32-byte chaining values, in the order of
// the BLAKE3 program's location lists.
using holvex::circuit::chip::input::trace::AuxData;

// The cursor stands at 45 and is left at 73 (column 72 untouched); the row
// holds its preprocessed noise word (61). A strip, piece, external index or
// part outside its list or block is an internal failure.
void fill_row_trace(std::size_t row_index, utils::row_view::RowView<trovek::field::GoldilocksField>& writer,
                    const lumra_noise::MMSlice& strips, const AuxData& aux,
                    std::span<const blake3::logic::BlakeRoundLogic> blake_rows);

}  // namespace holvex::v1::circuit::chip::input::trace
