// Batched hashing of many equal-length inputs (whole chunks, or parent
// blocks) with the widest SIMD instruction set of the processor.
//
// The SIMD kernels are the BLAKE3 library's internal hash_many routines; the
// portable form below them is this library's own compression loop and is the
// reference that every SIMD level is tested against. The level is chosen by
// the caller (Blake3Hasher detects it once); it never changes a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lumra_blake3/common.hpp"

namespace lumra_blake3::hasher {

enum class Platform : std::uint8_t { Portable, SSE2, SSE41, AVX2, AVX512 };

// The widest level this processor (and operating system) supports; detected once.
Platform detect_platform();
bool platform_supported(Platform p);
// Every supported level, Portable first.
std::vector<Platform> supported_platforms();
std::string_view platform_name(Platform p);

// For i in [0, count): chains the `blocks` 64-byte blocks at inputs[i] from
// key_words, with counter + i (or counter alone when !increment_counter),
// `flags` on every block, plus flags_start on the first and flags_end on the
// last, and writes the 32-byte result to out + 32 i.
// Precondition: platform_supported(platform).
void hash_many(Platform platform, const std::uint8_t* const* inputs, std::size_t count, std::size_t blocks,
               const CvWords& key_words, std::uint64_t counter, bool increment_counter, std::uint8_t flags,
               std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);

}  // namespace lumra_blake3::hasher
