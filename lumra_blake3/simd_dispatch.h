/* C entry point into one SIMD level of the BLAKE3 library's hash_many. */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { LUMRA_BLAKE3_SSE2 = 1, LUMRA_BLAKE3_SSE41 = 2, LUMRA_BLAKE3_AVX2 = 3, LUMRA_BLAKE3_AVX512 = 4 };

void lumra_blake3_hash_many_simd(int level, const uint8_t* const* inputs, size_t num_inputs, size_t blocks,
                                 const uint32_t key[8], uint64_t counter, bool increment_counter,
                                 uint8_t flags, uint8_t flags_start, uint8_t flags_end, uint8_t* out);

#ifdef __cplusplus
}
#endif
