/* Calls one SIMD level of the BLAKE3 library's internal hash_many routines.
 * Kept in C because the library's internal header is a C header. */
#include <blake3_impl.h>

#include "lumra_blake3/simd_dispatch.h"

/* Maps the level constants from simd_dispatch.h onto the library's per-level hash_many functions
   and passes every argument through unchanged. It does not check processor support; the C++
   hash_many asserts that first. */
void lumra_blake3_hash_many_simd(int level, const uint8_t* const* inputs, size_t num_inputs, size_t blocks,
                                 const uint32_t key[8], uint64_t counter, bool increment_counter,
                                 uint8_t flags, uint8_t flags_start, uint8_t flags_end, uint8_t* out) {
  switch (level) {
    case LUMRA_BLAKE3_SSE2:
      blake3_hash_many_sse2(inputs, num_inputs, blocks, key, counter, increment_counter, flags, flags_start,
                            flags_end, out);
      return;
    case LUMRA_BLAKE3_SSE41:
      blake3_hash_many_sse41(inputs, num_inputs, blocks, key, counter, increment_counter, flags, flags_start,
                             flags_end, out);
      return;
    case LUMRA_BLAKE3_AVX2:
      blake3_hash_many_avx2(inputs, num_inputs, blocks, key, counter, increment_counter, flags, flags_start,
                            flags_end, out);
      return;
    case LUMRA_BLAKE3_AVX512:
      blake3_hash_many_avx512(inputs, num_inputs, blocks, key, counter, increment_counter, flags, flags_start,
                              flags_end, out);
      return;
    /* Any value other than the four constants, including 0, uses the library's own portable
       routine. The C++ hash_many handles Portable itself and does not come here for it. */
    default:
      blake3_hash_many_portable(inputs, num_inputs, blocks, key, counter, increment_counter, flags, flags_start,
                                flags_end, out);
      return;
  }
}
