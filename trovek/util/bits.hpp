// Exact and floor logarithms and bit reversal of indices.
//
// Header-only and free of field types, so that the field code below the
// proof-system utilities can use it too.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/panic.hpp"

namespace trovek::util {

// k with n = 2^k; any other n (0 included) is the internal failure
// "Not a power of two: {n}".
inline std::size_t log2_strict(std::size_t n) {
    if (n == 0 || !std::has_single_bit(n)) platform::panicf("Not a power of two: {}", n);
    return static_cast<std::size_t>(std::countr_zero(n));
}

// The largest i with base^i <= n.
inline std::size_t log_floor(std::uint64_t n, std::uint64_t base) {
    if (!(n > 0)) platform::panic("assertion failed: n > 0");
    if (!(base > 1)) platform::panic("assertion failed: base > 1");
    std::size_t i = 0;
    std::uint64_t c = 1;
    for (;;) {
        std::uint64_t next;
        if (__builtin_mul_overflow(c, base, &next) || next > n) return i;
        c = next;
        ++i;
    }
}

// The 64-bit reversal of x.
constexpr std::uint64_t reverse_bits_u64(std::uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 4) & 0x0f0f0f0f0f0f0f0full) | ((x & 0x0f0f0f0f0f0f0f0full) << 4);
    return __builtin_bswap64(x);
}

// The lowest `bits` bits of x in reversed order (rev_bits(x)); 0 when bits
// is 0 (written out: a shift by 64 is undefined in C++).
constexpr std::uint64_t reverse_bits(std::uint64_t x, std::size_t bits) {
    return bits == 0 ? 0 : reverse_bits_u64(x) >> (64 - bits);
}

}  // namespace trovek::util
