/*
 * Helpers for trace fillers: writing a 32-bit value as 32 bit columns, reading and writing runs of
 * 32-bit words, and converting between signed integers and field elements. They also split
 * integers into fixed-width limbs or balanced digits and decode a triangular pair code into its
 * two indices. Every slice access is range-checked before any write and panics with both bounds in
 * its message.
 */
#include "holvex/circuit/utils/trace_utils.hpp"

#include <limits>

namespace holvex::circuit::utils::trace_utils {
namespace {

void check_range(std::size_t end, std::size_t len) {
    if (end > len) platform::panicf("range end index {} out of range for slice of length {}", end, len);
}

}  // namespace

void write_u32_as_bits(std::span<F> row, std::size_t start, std::uint32_t value) {
    check_range(start + 32, row.size());
    for (std::size_t i = 0; i < 32; ++i) row[start + i] = F((value >> i) & 1u);
}

std::array<std::uint32_t, 16> read_from_trace(std::span<const F> row, std::size_t start) {
    check_range(start + 16, row.size());
    std::array<std::uint32_t, 16> out{};
    // The canonical value is truncated to its low 32 bits; larger values are not rejected.
    for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<std::uint32_t>(row[start + i].canonical());
    return out;
}

void write_to_trace(std::span<F> row, std::size_t start, std::span<const std::uint32_t> words) {
    check_range(start + words.size(), row.size());
    for (std::size_t i = 0; i < words.size(); ++i) row[start + i] = F(words[i]);
}

F from_signed(std::int64_t v) { return evaluator::signed_constant(v); }

std::int64_t to_signed(F v) {
    const std::uint64_t c = v.canonical();
    // Canonical values below (ORDER + 1) / 2 read as non-negative and the rest as negative, so
    // ORDER - 1 gives -1.
    if (c < (F::ORDER + 1) / 2) return static_cast<std::int64_t>(c);
    return -static_cast<std::int64_t>(F::ORDER - c);
}

std::vector<std::uint64_t> u64_unpack_le(std::uint64_t value, unsigned bits, std::size_t count) {
    // A shift by 64 or more would be undefined, so such widths take the whole value in the first
    // limb and zeros after.
    const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    std::vector<std::uint64_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(value & mask);
        value = bits >= 64 ? 0 : value >> bits;
    }
    return out;
}

std::vector<std::int64_t> i64_unpack_base(std::int64_t value, std::int64_t base, std::size_t count) {
    if (base == 0) platform::panic("attempt to calculate the remainder with a divisor of zero");
    std::vector<std::int64_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (base == -1 && value == std::numeric_limits<std::int64_t>::min()) {
            platform::panic("attempt to calculate the remainder with overflow");
        }
        // Euclidean remainder, 0 <= r < |base|.
        std::int64_t r = value % base;
        if (r < 0) r += base < 0 ? -base : base;
        // Remainders above base / 2 move down by base, so for base 129 a remainder of 65 becomes
        // -64.
        const std::int64_t digit = r > base / 2 ? r - base : r;
        out.push_back(digit);
        // value - digit is a multiple of base; the subtraction is done in
        // unsigned arithmetic so that the extreme values do not overflow.
        const auto diff = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(digit));
        // Exact division, since value - digit is a multiple of base.
        value = diff / base;
    }
    return out;
}

TriangularCode triangular_code(std::uint64_t m) {
    unsigned j = 0;
    while ((std::uint64_t{j} + 1) * (j + 2) / 2 <= m) ++j;
    // Codes from 36 up need j >= 8 and panic.
    if (j >= 8) platform::panicf("index out of bounds: the len is 8 but the index is {}", j);
    // i is m minus the j-th triangular number, so 0 <= i <= j.
    return {static_cast<unsigned>(m - std::uint64_t{j} * (j + 1) / 2), j};
}

}  // namespace holvex::circuit::utils::trace_utils
