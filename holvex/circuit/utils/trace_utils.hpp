// Small helpers shared by the trace fillers and the constraint functions:
// word and bit writers and readers, limb and digit splitting, and the
// triangular code with its degree-2 indicators.
//
// Triangular code: the number M = j(j + 1)/2 + i (0 <= i <= j) is stored as
// flags i and j set (one flag when i = j): 0 {0}, 1 {0,1}, 2 {1}, 3 {0,2},
// 4 {1,2}, 5 {2}, ... Its indicator of M is a degree-2 product of the flags,
// so a selector over 36 cases costs 8 columns and no degree beyond 2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/circuit/utils/evaluator.hpp"
#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace holvex::circuit::utils::trace_utils {

using F = trovek::field::GoldilocksField;

// row[start + i] = bit i of value (0 or 1), i = 0..31.
void write_u32_as_bits(std::span<F> row, std::size_t start, std::uint32_t value);
// Word i = low 32 bits of the canonical value of row[start + i], i = 0..15.
std::array<std::uint32_t, 16> read_from_trace(std::span<const F> row, std::size_t start);
// row[start + i] = words[i].
void write_to_trace(std::span<F> row, std::size_t start, std::span<const std::uint32_t> words);
// A signed integer as a field element (-k is p - k).
F from_signed(std::int64_t v);
// A field element read as a signed integer: values from (p + 1)/2 up are negative.
std::int64_t to_signed(F v);

// count limbs of `bits` bits, least significant first; higher bits are dropped.
std::vector<std::uint64_t> u64_unpack_le(std::uint64_t value, unsigned bits, std::size_t count);
// count balanced digits of value in base `base`, least significant first
// (base 129 gives digits in -64..64). What is left after count digits is
// dropped. Base 0, and base -1 with value INT64_MIN, are internal failures.
std::vector<std::int64_t> i64_unpack_base(std::int64_t value, std::int64_t base, std::size_t count);
// The flags (i, j) of the triangular code of m; m >= 36 is an internal failure.
struct TriangularCode {
    unsigned i;
    unsigned j;
};
TriangularCode triangular_code(std::uint64_t m);

// Indicators start .. start + Count - 1 of the triangular code over `bits`,
// in the order (2b0 - S)b0, b0b1, (2b1 - S)b1, b0b2, b1b2, (2b2 - S)b2, ...
// with S the sum of the bits. Indicator k is 1 exactly when the bits hold
// the code of k, provided they are boolean with one or two set (the caller
// constrains that). Count = 0 makes no evaluator call.
template <std::size_t Count, class E, class V>
std::array<V, Count> degree_2_indicators(E& ev, std::span<const V> bits, std::size_t start) {
    std::array<V, Count> out{};
    if constexpr (Count == 0) {
        return out;
    } else {
        const V s = ev.sum(bits);
        const V two = ev.constant(F::two());
        std::size_t j = 0;
        std::size_t i = 0;
        if (start != 0) {
            std::size_t r = start;
            while (r > j) {
                ++j;
                r -= j;
            }
            i = r;
        }
        for (std::size_t k = 0; k < Count; ++k) {
            if (j >= bits.size() || i >= bits.size()) {
                platform::panicf("index out of bounds: the len is {} but the index is {}", bits.size(), j);
            }
            if (i == j) {
                out[k] = ev.mul(ev.msub(bits[j], two, s), bits[j]);
                ++j;
                i = 0;
            } else {
                out[k] = ev.mul(bits[i], bits[j]);
                ++i;
            }
        }
        return out;
    }
}

}  // namespace holvex::circuit::utils::trace_utils
