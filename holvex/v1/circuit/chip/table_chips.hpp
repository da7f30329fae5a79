// The range tables and the row counter of the version-1 trace: the current
// version's chips, instantiated at the version-1 columns.
//
//   0, 1   u8 table 0..255          2, 3   13-bit table 0..8191
//   4, 5   int7 table -64..64       6, 7   i8 table -128..127
//   44     row counter
// The i8/u8 pair table (columns 8..10) is constrained by the AIR itself.
#pragma once

#include "holvex/circuit/chip/table_chips.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"

namespace holvex::v1::circuit::chip {

namespace range_table {
template <std::size_t COL, std::int32_t MIN, std::int32_t MAX>
using RangeTableChip = holvex::circuit::chip::table_chips::RangeTableChip<COL, MIN, MAX>;
}  // namespace range_table

namespace monotonic_increment {
template <std::size_t COL>
using MonotonicIncrement = holvex::circuit::chip::table_chips::MonotonicIncrement<COL>;
}  // namespace monotonic_increment

using U8Table = range_table::RangeTableChip<0, 0, 255>;
using U13Table = range_table::RangeTableChip<2, 0, 8191>;
using Int7Table = range_table::RangeTableChip<4, -64, 64>;
using I8Table = range_table::RangeTableChip<6, -128, 127>;
using RowCounter = monotonic_increment::MonotonicIncrement<lumra_layout::COL_COUNTER>;

}  // namespace holvex::v1::circuit::chip
