/*
 * Spreads the two preprocessed packed columns into witness columns: column 11 becomes thirty flag
 * bits and a 26-bit id, and column 45 becomes four 13-bit limbs.
 */
#include "holvex/circuit/chip/packed_control.hpp"

#include "holvex/circuit/utils/trace_utils.hpp"

namespace holvex::circuit::chip::packed_control {

void ControlAndMatIDPackedChip::fill_row_trace(RowView<F>& view, std::size_t /*row_index*/) {
    view.set_pos(12);
    const auto row = view.row();
    const std::uint64_t v = row[11].canonical();
    for (const std::uint64_t bit : utils::trace_utils::u64_unpack_le(v, 1, 30)) view.write(F(bit));
    // The id occupies bits 30..55 of column 11, and is written as its low and high 13-bit limbs
    // and then as a whole value.
    const std::uint64_t id = (v >> 30) & ((std::uint64_t{1} << 26) - 1);
    view.write(F(id & 0x1FFF));
    view.write(F((id >> 13) & 0x1FFF));
    view.write(F(id));
    view.consume();  // 45 (preprocessed)
    const std::uint64_t m = row[45].canonical();
    // Shifts 0, 13, 26 and 39 cover 52 bits, which are the routing word's two 26-bit halves.
    for (unsigned shift : {0u, 13u, 26u, 39u}) view.write(F((m >> shift) & 0x1FFF));
}

}  // namespace holvex::circuit::chip::packed_control
