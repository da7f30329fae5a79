/*
 * Spreads column 11's packed word into the flag bits, the two 13-bit id limbs and the id, in the
 * form eval_constraints recomposes.
 */
#include "holvex/v1/circuit/chip/control_and_matid_packed.hpp"

#include "holvex/v1/circuit/utils/trace_utils.hpp"

namespace holvex::v1::circuit::chip::control_and_matid_packed {

void ControlAndMatIDPackedChip::fill_row_trace(std::size_t /*row_index*/, RowView<F>& writer) {
    writer.set_pos(FIRST_COLUMN);
    const std::uint64_t v = writer.consume().canonical();
    for (const std::uint64_t bit : utils::trace_utils::u64_unpack_le(v, 1, NUM_FLAGS)) writer.write(F(bit));
    const std::uint64_t id = v >> NUM_FLAGS;
    // Base-8192 limbs: id 8195 gives 3, then 1; column 43 keeps the low 26 bits.
    writer.write(F(id & 8191));
    writer.write(F((id >> 13) & 8191));
    writer.write(F(id & ((std::uint64_t{1} << 26) - 1)));
}

}  // namespace holvex::v1::circuit::chip::control_and_matid_packed
