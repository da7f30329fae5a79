/*
 * Fills one row's matmul columns. The preprocessed address word is split into 13-bit limbs and two
 * 26-bit ids, both operands' packed and per-position noisy values are written, and the caller-held
 * accumulators advance by a 2 x 2 block of 16-term dot products. The accumulator state carries
 * from call to call, so rows must be filled in increasing order.
 */
#include "holvex/circuit/chip/matmul/trace.hpp"

#include "holvex/circuit/utils/trace_utils.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::chip::matmul::trace {
namespace {

using F = trovek::field::GoldilocksField;
using utils::trace_utils::from_signed;

[[noreturn]] void out_of_bounds(std::size_t index, std::size_t len) {
    platform::panicf("index out of bounds: the len is {} but the index is {}", len, index);
}

// Panics unless row i exists and reaches at least position end - 1.
const lumra_noise::Row& row_at(const std::vector<lumra_noise::Row>& rows, std::size_t i, std::size_t end) {
    if (i >= rows.size()) out_of_bounds(i, rows.size());
    if (end > rows[i].size()) out_of_bounds(end - 1, rows[i].size());
    return rows[i];
}

// Two operand rows of 16 noisy values (zeros for an absent read).
std::array<std::int32_t, 32> operand_values(const lumra_noise::MMSlice& strips, const lumra_noise::MMSlice& noise,
                                            const logic::MatmulOperand& op) {
    std::array<std::int32_t, 32> x{};
    if (!op.present()) return x;
    // Only bit 0 of matrix selects the side: odd means B^T, even means A.
    const bool bt = op.matrix & 1;
    const auto& s = bt ? strips.bt : strips.a;
    const auto& e = bt ? noise.bt : noise.a;
    const std::size_t off = op.k_offset;
    for (std::size_t r = 0; r < 2; ++r) {
        const auto& srow = row_at(s, op.strip + r, off + 16);
        const auto& erow = row_at(e, op.strip + r, off + 16);
        for (std::size_t t = 0; t < 16; ++t) {
            // The sum wraps to eight bits. For example, 127 + 1 gives 0x80, which is stored as
            // -128.
            x[16 * r + t] = static_cast<std::int8_t>(static_cast<std::uint8_t>(srow[off + t] + erow[off + t]));
        }
    }
    return x;
}

void write_operand(utils::row_view::RowView<F>& view, const std::array<std::int32_t, 32>& x) {
    for (std::size_t i = 0; i < 8; ++i) {
        std::int64_t packed = 0;
        // Horner's rule from t = 3 down gives x0 + 256 x1 + 256^2 x2 + 256^3 x3. For example, (1,
        // -1, 0, 0) packs to -255, which is why from_signed is used.
        for (std::size_t t = 4; t-- > 0;) packed = packed * 256 + x[4 * i + t];
        view.write(from_signed(packed));
    }
    for (const std::int32_t v : x) view.write(from_signed(v));
}

}  // namespace

void fill_row_trace(const lumra_noise::MMSlice& strips, const lumra_noise::MMSlice& noise, Accumulators& state,
                    std::span<const logic::MatmulLogic> matmul_rows, std::size_t row_index,
                    utils::row_view::RowView<F>& view) {
    if (row_index >= matmul_rows.size()) out_of_bounds(row_index, matmul_rows.size());
    const auto& rec = matmul_rows[row_index];
    const std::uint64_t v = view.consume().canonical();
    // The four limbs are little-endian, with limb 0 holding bits 0..12 of the word.
    const auto limbs = utils::trace_utils::u64_unpack_le(v, 13, 4);
    for (const std::uint64_t l : limbs) view.write(F(l));
    // addr1 is the low 26 bits (limbs 0 and 1) and addr2 is the high 26 bits (limbs 2 and 3).
    view.write(F(limbs[0] | (limbs[1] << 13)));
    view.write(F(limbs[2] | (limbs[3] << 13)));
    const auto x = operand_values(strips, noise, rec.lhs);
    const auto y = operand_values(strips, noise, rec.rhs);
    write_operand(view, x);
    write_operand(view, y);
    // The reset happens before this row's products are added, so a reset row holds only its own
    // dot products.
    if (rec.reset) state = {0, 0, 0, 0};
    // Only lhs presence gates the update; an absent rhs contributes zeros.
    if (rec.lhs.present()) {
        for (std::size_t q = 0; q < 4; ++q) {
            const std::size_t a = q / 2, b = q % 2;
            std::uint32_t sum = static_cast<std::uint32_t>(state[q]);
            for (std::size_t t = 0; t < 16; ++t) {
                // Each product of two signed bytes fits in int32. The sum runs in uint32, so it
                // wraps modulo 2^32 without signed overflow.
                sum += static_cast<std::uint32_t>(x[16 * a + t] * y[16 * b + t]);
            }
            state[q] = static_cast<std::int32_t>(sum);
        }
    }
    // The four accumulators are written row-major, with q = 2a + b.
    for (const std::int32_t s : state) view.write(from_signed(s));
}

}  // namespace holvex::circuit::chip::matmul::trace
