// Per-thread ChaCha20 generator seeded from the operating system.
#include "holvex/ffi/thread_rng.hpp"

#include <sodium.h>

#include <cstring>
#include <utility>

#include "holvex/ffi/chacha20_stream.hpp"
#include "holvex/ffi/uniform_draw.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace holvex::ffi::rng {
namespace {

void ensure_sodium() {
    static const int status = sodium_init();  // 0: initialised now, 1: already
    if (status < 0) platform::panic("libsodium could not be initialised");
}

[[noreturn]] void empty_range() { platform::panic("cannot sample empty range"); }

}  // namespace

ThreadRng& ThreadRng::current() {
    ensure_sodium();
    thread_local ThreadRng rng;
    return rng;
}

ThreadRng::ThreadRng() { randombytes_buf(key_.data(), key_.size()); }

void ThreadRng::refill() {
    // every buffer under its own nonce: 2^64 buffers before a repeat
    chacha20_keystream(buffer_.data(), buffer_.size() / 64, nonce_++, 0, key_);
    pos_ = 0;
}

std::uint16_t ThreadRng::next_u16() {
    if (pos_ + 2 > kBufferBytes) refill();
    std::uint16_t v;
    std::memcpy(&v, buffer_.data() + pos_, 2);
    pos_ += 2;
    return v;
}

std::uint64_t ThreadRng::next_u64() {
    if (pos_ + 8 > kBufferBytes) refill();
    std::uint64_t v;
    std::memcpy(&v, buffer_.data() + pos_, 8);
    pos_ += 8;
    return v;
}

std::int8_t ThreadRng::uniform_i8(std::int8_t low, std::int8_t high) {
    std::int8_t v;
    fill_i8(&v, 1, low, high);
    return v;
}

void ThreadRng::fill_i8(std::int8_t* out, std::size_t n, std::int8_t low, std::int8_t high) {
    if (n == 0) return;
    if (low > high) empty_range();
    const std::uint32_t span = static_cast<std::uint32_t>(high - low) + 1;  // 1..256
    if (n >= 2 * kDrawsPerTask) {
        fill_i8_parallel(out, n, low, span);
        return;
    }
    // Bulk form of `x = next_u16()` with rejection, one buffer block at a time.
    std::size_t i = 0;
    while (i < n) {
        if (pos_ + 2 > kBufferBytes) refill();
        const auto [used, written] =
            best_draw_i8()(buffer_.data() + pos_, (kBufferBytes - pos_) / 2, out + i, n - i, low, span);
        pos_ += 2 * used;
        i += written;
    }
}

// Large fills split the draws over the pool. Every task reads its own stream:
// a nonce reserved from this generator's counter (so never used by refill or
// by another task) with the block counter running from 0. The values are
// independent and uniform as before; only their order in the output differs
// from one serial stream, which no one reproduces.
namespace {

// One task of a parallel fill: `n` values from the stream of `nonce`, block
// counter from 0.
void fill_task(const std::array<std::uint8_t, 32>& key, std::uint64_t task_nonce, std::int8_t* out, std::size_t n,
               std::int8_t low, std::uint32_t span, DrawI8 draw) {
    std::array<std::uint8_t, 16384> stream;
    std::uint64_t block = 0;
    for (std::size_t i = 0; i < n;) {
        chacha20_keystream(stream.data(), stream.size() / 64, task_nonce, block, key);
        block += stream.size() / 64;
        i += draw(stream.data(), stream.size() / 2, out + i, n - i, low, span).second;
    }
}

}  // namespace

void ThreadRng::fill_i8_parallel(std::int8_t* out, std::size_t n, std::int8_t low, std::uint32_t span) {
    const std::size_t tasks = (n + kDrawsPerTask - 1) / kDrawsPerTask;
    const std::uint64_t first_nonce = nonce_;
    nonce_ += tasks;
    const DrawI8 draw = best_draw_i8();
    platform::pool::for_each_chunk(n, kDrawsPerTask, [&](std::size_t begin, std::size_t end) {
        fill_task(key_, first_nonce + begin / kDrawsPerTask, out + begin, end - begin, low, span, draw);
    });
}

void ThreadRng::fill_i8_pair(std::int8_t* a, std::size_t na, std::int8_t* b, std::size_t nb, std::int8_t low,
                             std::int8_t high,
                             const std::function<void(std::size_t, std::size_t, std::size_t)>& on_filled) {
    if (na < 2 * kDrawsPerTask || nb < 2 * kDrawsPerTask) {
        fill_i8(a, na, low, high);
        fill_i8(b, nb, low, high);
        if (on_filled) {
            if (na > 0) on_filled(0, 0, na);
            if (nb > 0) on_filled(1, 0, nb);
        }
        return;
    }
    if (low > high) empty_range();
    const std::uint32_t span = static_cast<std::uint32_t>(high - low) + 1;
    // The nonces that the two fills in turn would reserve.
    const std::size_t tasks_a = (na + kDrawsPerTask - 1) / kDrawsPerTask;
    const std::size_t tasks_b = (nb + kDrawsPerTask - 1) / kDrawsPerTask;
    const std::uint64_t first_nonce = nonce_;
    nonce_ += tasks_a + tasks_b;
    const DrawI8 draw = best_draw_i8();
    platform::pool::for_each_chunk(tasks_a + tasks_b, 1, [&](std::size_t t, std::size_t) {
        std::int8_t* out = t < tasks_a ? a : b;
        const std::size_t n = t < tasks_a ? na : nb;
        const std::size_t begin = (t < tasks_a ? t : t - tasks_a) * kDrawsPerTask;
        const std::size_t len = std::min(kDrawsPerTask, n - begin);
        fill_task(key_, first_nonce + t, out + begin, len, low, span, draw);
        if (on_filled) on_filled(t < tasks_a ? 0 : 1, begin, begin + len);
    });
}

std::uint64_t ThreadRng::uniform_u64(std::uint64_t low, std::uint64_t high) {
    if (low >= high) empty_range();
    const std::uint64_t span = high - low;
    const std::uint64_t threshold = (0 - span) % span;  // 2^64 mod span
    unsigned __int128 m = static_cast<unsigned __int128>(next_u64()) * span;
    while (static_cast<std::uint64_t>(m) < threshold) m = static_cast<unsigned __int128>(next_u64()) * span;
    return low + static_cast<std::uint64_t>(m >> 64);
}

double ThreadRng::uniform_double() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

}  // namespace holvex::ffi::rng
