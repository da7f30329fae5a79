// Uniform int8 values from a keystream, by multiply-and-reject on 16-bit
// little-endian words: x gives low + ((x * span) >> 16) unless the low half
// of x * span lies below 2^16 mod span, which is rejected. That makes every
// value of [low, low + span) equally likely.
//
// The scalar form is the reference. An AVX-512 BW kernel takes 32 words per
// step and writes all 32 values when none is rejected (nearly always: the
// rejection rate is below span / 2^16 per word), handing a step with a
// rejection to the reference; it is chosen once at run time when the CPU has
// it and it matches the reference on known inputs, and the choice is logged
// once at debug level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace holvex::ffi::rng {

// Draws from the `words` words of `stream` until `n` values are written or
// the words run out; returns (words used, values written). span in 1..256
// and low + span - 1 <= 127.
using DrawI8 = std::pair<std::size_t, std::size_t> (*)(const std::uint8_t* stream, std::size_t words,
                                                        std::int8_t* out, std::size_t n, std::int8_t low,
                                                        std::uint32_t span);

std::pair<std::size_t, std::size_t> draw_i8_reference(const std::uint8_t* stream, std::size_t words, std::int8_t* out,
                                                      std::size_t n, std::int8_t low, std::uint32_t span);

// The chosen form (the kernel or the reference).
DrawI8 best_draw_i8();
bool draw_kernel_available();

namespace detail {
std::pair<std::size_t, std::size_t> draw_i8_avx512bw(const std::uint8_t* stream, std::size_t words, std::int8_t* out,
                                                     std::size_t n, std::int8_t low, std::uint32_t span);
}  // namespace detail

}  // namespace holvex::ffi::rng
