// The ChaCha20 keystream of the miner's generator (64-bit nonce, 64-bit
// block counter; the same stream as libsodium's crypto_stream_chacha20).
//
// libsodium is the reference. An AVX-512 F kernel computes 16 blocks at once
// (one block per vector lane, a 16 x 16 word transposition on the way out);
// it is chosen once at run time when the CPU has it and it matches libsodium
// on known inputs (a mismatch is logged as an error and libsodium used), and
// the choice is logged once at debug level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace holvex::ffi::rng {

using ChachaKey = std::array<std::uint8_t, 32>;

// `blocks` 64-byte keystream blocks from block counter `counter` under
// (key, nonce) into out, by the chosen form.
void chacha20_keystream(std::uint8_t* out, std::size_t blocks, std::uint64_t nonce, std::uint64_t counter,
                        const ChachaKey& key);
// The same by libsodium alone.
void chacha20_keystream_reference(std::uint8_t* out, std::size_t blocks, std::uint64_t nonce,
                                  std::uint64_t counter, const ChachaKey& key);
bool chacha20_kernel_available();
// Whether the kernel was chosen.
bool chacha20_kernel_chosen();

namespace detail {
// 16 * groups blocks from counter `counter` (the counter wraps modulo 2^64).
void chacha20_avx512(std::uint8_t* out, std::size_t groups, const std::uint32_t key_words[8], std::uint64_t nonce,
                     std::uint64_t counter);
}  // namespace detail

}  // namespace holvex::ffi::rng
