// The per-thread cryptographically seeded random generator of the miner.
//
// Each thread owns one generator, created on first use: a ChaCha20 key drawn
// from the operating system's random source (libsodium's randombytes) and a
// keystream buffered in blocks, each block under a fresh nonce. Uniform values
// are taken from the stream without bias (multiply-and-reject). The draws are
// never reproduced anywhere; only their distribution matters.
//
// A generator is used only by its own thread; current() hands out that
// thread's instance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace holvex::ffi::rng {

class ThreadRng {
public:
    // The calling thread's generator (seeded from the OS on first use).
    // Throws platform::Panic when libsodium cannot be initialised.
    static ThreadRng& current();

    ThreadRng(const ThreadRng&) = delete;
    ThreadRng& operator=(const ThreadRng&) = delete;

    // Uniform over the inclusive range [low, high]; throws platform::Panic
    // "cannot sample empty range" when low > high.
    std::int8_t uniform_i8(std::int8_t low, std::int8_t high);
    // n values as uniform_i8 (the same checks, only when n > 0). Large fills
    // run on the worker pool, each task on its own keystream.
    void fill_i8(std::int8_t* out, std::size_t n, std::int8_t low, std::int8_t high);
    // The same as fill_i8(a, na, low, high) followed by fill_i8(b, nb, low,
    // high), value for value; when both fills are large their tasks share
    // one round of the pool.
    //
    // on_filled(side, begin, end), when given, runs once for every part
    // [begin, end) of output `side` (0 for a, 1 for b) right after the part
    // is written, on the thread that wrote it (a pool task when the fill is
    // parallel), so that the caller can use the values while they are in
    // cache. Parts start at multiples of kFillPart and end at multiples of it
    // or at the output's end; they cover each output (none for an empty one).
    void fill_i8_pair(std::int8_t* a, std::size_t na, std::int8_t* b, std::size_t nb, std::int8_t low,
                      std::int8_t high,
                      const std::function<void(std::size_t, std::size_t, std::size_t)>& on_filled = {});

    // Draws per task of a parallel fill (512 KiB of keystream), and the
    // alignment of the parts of fill_i8_pair.
    static constexpr std::size_t kFillPart = std::size_t{1} << 18;
    // Uniform over the half-open range [low, high); "cannot sample empty range"
    // when low >= high.
    std::uint64_t uniform_u64(std::uint64_t low, std::uint64_t high);
    // Uniform over [0, 1) with 53 random bits.
    double uniform_double();

    std::uint16_t next_u16();
    std::uint64_t next_u64();

private:
    ThreadRng();
    void refill();
    void fill_i8_parallel(std::int8_t* out, std::size_t n, std::int8_t low, std::uint32_t span);

    static constexpr std::size_t kDrawsPerTask = kFillPart;

    static constexpr std::size_t kBufferBytes = 16384;
    std::array<std::uint8_t, 32> key_{};
    std::uint64_t nonce_ = 0;
    std::array<std::uint8_t, kBufferBytes> buffer_{};
    std::size_t pos_ = kBufferBytes;
};

}  // namespace holvex::ffi::rng
