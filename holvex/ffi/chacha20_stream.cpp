// ChaCha20 keystream: the libsodium reference and the choice of the kernel.
#include "holvex/ffi/chacha20_stream.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "platform/log.hpp"

namespace holvex::ffi::rng {
namespace {

// Known answers: keystreams under two keys, from counters that carry into
// the high word, against libsodium.
bool keystream_matches_libsodium() {
    // Each of the three counters compares two kernel groups (32 blocks) with libsodium. Counter
    // 0xfffffff8 carries into the high word after 8 blocks, and 2^64 - 6 wraps past 2^64. Flipping
    // key[0] after each round alternates between two keys.
    ChachaKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 29 + 7);
    std::uint32_t words[8];
    for (const std::uint64_t counter : {std::uint64_t{0}, std::uint64_t{0xfffffff8}, ~std::uint64_t{0} - 5}) {
        std::memcpy(words, key.data(), 32);
        std::vector<std::uint8_t> fast(2 * 16 * 64), slow(2 * 16 * 64);
        detail::chacha20_avx512(fast.data(), 2, words, 0x0123456789abcdefu, counter);
        chacha20_keystream_reference(slow.data(), 32, 0x0123456789abcdefu, counter, key);
        if (fast != slow) return false;
        key[0] ^= 0xff;
    }
    return true;
}

}  // namespace

// libsodium XORs the keystream into zeroed output, which leaves the bare keystream. The nonce's 8
// bytes are copied in host order. Zero blocks return before out is touched.
void chacha20_keystream_reference(std::uint8_t* out, std::size_t blocks, std::uint64_t nonce,
                                  std::uint64_t counter, const ChachaKey& key) {
    if (blocks == 0) return;
    std::uint8_t n[crypto_stream_chacha20_NONCEBYTES];
    static_assert(sizeof n == sizeof nonce);
    std::memcpy(n, &nonce, sizeof n);
    std::memset(out, 0, blocks * 64);
    crypto_stream_chacha20_xor_ic(out, out, blocks * 64, n, counter, key.data());
}

bool chacha20_kernel_available() {
    // The CPU is probed once. After that, the cached answer is returned.
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

bool chacha20_kernel_chosen() {
    // The self-test runs only on the first call, and its result is kept for the process. A
    // mismatch falls back to libsodium instead of failing.
    static const bool chosen = [] {
        const auto log = platform::log::logger("holvex::ffi::rng");
        if (chacha20_kernel_available()) {
            if (keystream_matches_libsodium()) {
                log->debug("chacha20 keystream kernel: avx512");
                return true;
            }
            log->error("avx512 chacha20 keystream kernel disagrees with libsodium; not used");
        }
        log->debug("chacha20 keystream: libsodium");
        return false;
    }();
    return chosen;
}

void chacha20_keystream(std::uint8_t* out, std::size_t blocks, std::uint64_t nonce, std::uint64_t counter,
                        const ChachaKey& key) {
    std::size_t done = 0;
    // Whole groups of 16 go to the kernel. The rest, and any request under 16 blocks, is done by
    // libsodium from counter + done, so the stream stays continuous. With 40 blocks, the kernel
    // writes 32 and libsodium writes 8 from byte 2048.
    if (chacha20_kernel_chosen() && blocks >= 16) {
        std::uint32_t words[8];
        std::memcpy(words, key.data(), 32);  // little-endian words
        done = blocks / 16 * 16;
        detail::chacha20_avx512(out, blocks / 16, words, nonce, counter);
    }
    chacha20_keystream_reference(out + done * 64, blocks - done, nonce, counter + done, key);
}

}  // namespace holvex::ffi::rng
