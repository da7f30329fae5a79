/*
 * Picks the widest SIMD level the processor supports and routes batched hashing of equal-length
 * inputs to one of two places. Portable goes to this library's own compression loop; the other
 * levels go through the C dispatch to the BLAKE3 library's hash_many for that level. Detection
 * runs once and is cached. Support checks compare Platform ordinals, so the enum must stay ordered
 * from narrowest to widest.
 */
#include "lumra_blake3/simd.hpp"

#include <cstring>

#include "lumra_blake3/compress.hpp"
#include "lumra_blake3/simd_dispatch.h"
#include "platform/panic.hpp"

namespace lumra_blake3::hasher {
namespace {

// The tests run from widest to narrowest, so the first match is the widest level available. With
// neither SSE2 nor anything wider, the result is Portable.
Platform detect_once() {
    __builtin_cpu_init();
    // The same feature tests the BLAKE3 library applies to its own dispatch
    // (AVX-512 needs both F and VL); GCC's checks include OS register support.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) return Platform::AVX512;
    if (__builtin_cpu_supports("avx2")) return Platform::AVX2;
    if (__builtin_cpu_supports("sse4.1")) return Platform::SSE41;
    if (__builtin_cpu_supports("sse2")) return Platform::SSE2;
    return Platform::Portable;
}

// The portable reference: this library's own compression, block by block.
void hash_many_portable(const std::uint8_t* const* inputs, std::size_t count, std::size_t blocks,
                        const CvWords& key_words, std::uint64_t counter, bool increment_counter,
                        std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
    // Each input is chained from the key words. With a single block, both flags_start and
    // flags_end land on that block. Every block is compressed as a full BLOCK_LEN, so callers must
    // supply whole blocks.
    for (std::size_t i = 0; i < count; ++i) {
        CvWords h = key_words;
        for (std::size_t j = 0; j < blocks; ++j) {
            std::uint32_t block_flags = flags;
            if (j == 0) block_flags |= flags_start;
            if (j + 1 == blocks) block_flags |= flags_end;
            h = compress(h, std::span<const std::uint8_t, BLOCK_LEN>(inputs[i] + j * BLOCK_LEN, BLOCK_LEN),
                         counter + (increment_counter ? i : 0), BLOCK_LEN, block_flags);
        }
        const Cv cv = bytes_from_words(h);
        std::memcpy(out + OUT_LEN * i, cv.data(), OUT_LEN);
    }
}

}  // namespace

Platform detect_platform() {
    // A function-local static runs detect_once once, even with concurrent first calls.
    static const Platform detected = detect_once();
    return detected;
}

// Support is cumulative: on an AVX2 machine (ordinal 3), SSE4.1 (2) is supported but AVX512 (4) is
// not.
bool platform_supported(Platform p) { return static_cast<int>(p) <= static_cast<int>(detect_platform()); }

std::vector<Platform> supported_platforms() {
    std::vector<Platform> out;
    for (int p = 0; p <= static_cast<int>(detect_platform()); ++p) out.push_back(static_cast<Platform>(p));
    return out;
}

std::string_view platform_name(Platform p) {
    switch (p) {
        case Platform::Portable: return "portable";
        case Platform::SSE2: return "sse2";
        case Platform::SSE41: return "sse4.1";
        case Platform::AVX2: return "avx2";
        case Platform::AVX512: return "avx512";
    }
    return "unknown";
}

void hash_many(Platform platform, const std::uint8_t* const* inputs, std::size_t count, std::size_t blocks,
               const CvWords& key_words, std::uint64_t counter, bool increment_counter, std::uint8_t flags,
               std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out) {
    // An empty batch returns before the support assertion, so it succeeds at any level.
    if (count == 0) return;
    LUMRA_ASSERT(platform_supported(platform));
    int level = 0;
    switch (platform) {
        case Platform::Portable:
            hash_many_portable(inputs, count, blocks, key_words, counter, increment_counter, flags, flags_start,
                               flags_end, out);
            return;
        case Platform::SSE2: level = LUMRA_BLAKE3_SSE2; break;
        case Platform::SSE41: level = LUMRA_BLAKE3_SSE41; break;
        case Platform::AVX2: level = LUMRA_BLAKE3_AVX2; break;
        case Platform::AVX512: level = LUMRA_BLAKE3_AVX512; break;
    }
    lumra_blake3_hash_many_simd(level, inputs, count, blocks, key_words.data(), counter, increment_counter, flags,
                                flags_start, flags_end, out);
}

}  // namespace lumra_blake3::hasher
