// The row cursor, shared with the current version, over the 1330-column
// version-1 row.
#pragma once

#include <array>
#include <cstddef>

#include "holvex/circuit/utils/row_view.hpp"

namespace holvex::v1::circuit::utils::row_view {

using holvex::circuit::utils::row_view::BLAKE3_STATE_COLUMNS;
using holvex::circuit::utils::row_view::Blake3StateColumns;
using holvex::circuit::utils::row_view::RowView;

inline constexpr std::size_t NUM_COLUMNS = 1330;
using TraceRow = std::array<trovek::field::GoldilocksField, NUM_COLUMNS>;

}  // namespace holvex::v1::circuit::utils::row_view
