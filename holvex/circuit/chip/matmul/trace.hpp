// The matmul chip's trace filler (columns 1194..1283 of one row). Rows are
// filled in increasing order: the accumulators carry over from row to row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "holvex/circuit/chip/matmul/logic.hpp"
#include "holvex/circuit/lumra_noise.hpp"
#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::circuit::chip::matmul::trace {

using Accumulators = std::array<std::int32_t, 4>;

// The cursor stands at 1193 (the preprocessed address word) and is left at
// 1284. Operand values are strip + noise as signed bytes (wrapping to 8
// bits); the products are added in wrapping 32-bit arithmetic. A strip pair
// or 16-byte range outside the strips or noise rows is an internal failure.
void fill_row_trace(const lumra_noise::MMSlice& strips, const lumra_noise::MMSlice& noise, Accumulators& state,
                    std::span<const logic::MatmulLogic> matmul_rows, std::size_t row_index,
                    utils::row_view::RowView<trovek::field::GoldilocksField>& view);

}  // namespace holvex::circuit::chip::matmul::trace
