#include "holvex/ffi/thread_rng.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "holvex/ffi/chacha20_stream.hpp"
#include "holvex/ffi/uniform_draw.hpp"
#include "platform/panic.hpp"

namespace holvex::ffi::rng {
namespace {

TEST(ThreadRng, InclusiveI8RangeIsCoveredUniformly) {
    auto& rng = ThreadRng::current();
    std::array<int, 129> counts{};
    const int draws = 129 * 2000;
    std::vector<std::int8_t> v(draws);
    rng.fill_i8(v.data(), v.size(), -64, 64);
    for (auto x : v) {
        ASSERT_GE(x, -64);
        ASSERT_LE(x, 64);
        ++counts[static_cast<std::size_t>(x + 64)];
    }
    // Every value appears, none far from the mean of 2000 (about 10 sigma).
    for (int c : counts) {
        EXPECT_GT(c, 1550);
        EXPECT_LT(c, 2450);
    }
    EXPECT_EQ(rng.uniform_i8(7, 7), 7);
    std::array<bool, 256> seen{};
    for (int i = 0; i < 20000; ++i) seen[static_cast<std::uint8_t>(rng.uniform_i8(-128, 127))] = true;
    for (bool s : seen) EXPECT_TRUE(s);
}

// A fill large enough to run on the pool: every task's keystream is its own
// (no two tasks' values repeat each other) and the values stay uniform.
TEST(ThreadRng, ParallelFillIsUniformAndTasksDiffer) {
    auto& rng = ThreadRng::current();
    const std::size_t per_task = std::size_t{1} << 20;
    std::vector<std::int8_t> v(3 * per_task + 100);  // four tasks, the last of 100 values
    rng.fill_i8(v.data(), v.size(), -64, 64);
    std::array<std::size_t, 129> counts{};
    for (auto x : v) {
        ASSERT_GE(x, -64);
        ASSERT_LE(x, 64);
        ++counts[static_cast<std::size_t>(x + 64)];
    }
    const double mean = static_cast<double>(v.size()) / 129;  // about 24400, sigma about 155
    for (std::size_t c : counts) EXPECT_NEAR(static_cast<double>(c), mean, 1600);
    for (std::size_t t = 1; t < 4; ++t) {
        EXPECT_FALSE(std::equal(v.begin(), v.begin() + 64, v.begin() + t * per_task)) << "task " << t;
    }
    // The serial stream goes on after the parallel fill without meeting it.
    std::vector<std::int8_t> after(64);
    rng.fill_i8(after.data(), after.size(), -64, 64);
    EXPECT_FALSE(std::equal(after.begin(), after.end(), v.begin()));
}

// The AVX-512 BW draw against the reference on the same words: spans with
// and without rejections, words with forced rejections, lengths around the
// 32-word steps, and fills that stop on the count or on the words.
TEST(UniformDraw, KernelMatchesTheReference) {
    if (!draw_kernel_available()) GTEST_SKIP() << "this CPU lacks AVX-512 F/BW";
    std::mt19937 rng(11);
    std::vector<std::uint8_t> stream(2 * 300);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
    for (std::size_t w : {3u, 35u, 100u, 250u}) stream[2 * w] = stream[2 * w + 1] = 0;
    for (const auto& [low, high] : std::vector<std::pair<int, int>>{{-64, 64}, {-128, 127}, {0, 0}, {-3, 3}, {100, 127}, {-127, 127}}) {
        const auto span = static_cast<std::uint32_t>(high - low + 1);
        for (std::size_t words : {0u, 31u, 32u, 33u, 64u, 300u}) {
            for (std::size_t n : {0u, 1u, 32u, 63u, 300u}) {
                std::vector<std::int8_t> fast(n, 0x55), slow(n, 0x55);
                const auto a = detail::draw_i8_avx512bw(stream.data(), words, fast.data(), n, static_cast<std::int8_t>(low), span);
                const auto b = draw_i8_reference(stream.data(), words, slow.data(), n, static_cast<std::int8_t>(low), span);
                ASSERT_EQ(a, b) << low << ".." << high << " words " << words << " n " << n;
                ASSERT_EQ(fast, slow) << low << ".." << high << " words " << words << " n " << n;
            }
        }
    }
}

// The AVX-512 keystream against libsodium: whole and partial groups of 16
// blocks, counters that carry into the high word or wrap, several keys.
TEST(ChaCha20Stream, KernelMatchesLibsodium) {
    if (!chacha20_kernel_available()) GTEST_SKIP() << "this CPU lacks AVX-512 F";
    std::mt19937_64 rng(5);
    for (const std::uint64_t counter : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xfffffff0},
                                        std::uint64_t{0xfffffffb}, ~std::uint64_t{0} - 20}) {
        ChachaKey key;
        for (auto& b : key) b = static_cast<std::uint8_t>(rng());
        const std::uint64_t nonce = rng();
        std::uint32_t words[8];
        std::memcpy(words, key.data(), 32);
        std::vector<std::uint8_t> fast(48 * 64), slow(48 * 64);
        detail::chacha20_avx512(fast.data(), 3, words, nonce, counter);
        chacha20_keystream_reference(slow.data(), 48, nonce, counter, key);
        ASSERT_EQ(fast, slow) << "counter " << counter;
        // The dispatching form over a length that is not whole groups.
        std::vector<std::uint8_t> mixed(37 * 64), ref(37 * 64);
        chacha20_keystream(mixed.data(), 37, nonce, counter, key);
        chacha20_keystream_reference(ref.data(), 37, nonce, counter, key);
        ASSERT_EQ(mixed, ref) << "counter " << counter;
    }
    EXPECT_TRUE(chacha20_kernel_chosen());
}

TEST(ThreadRng, EmptyRangesPanic) {
    auto& rng = ThreadRng::current();
    try {
        rng.uniform_i8(1, 0);
        FAIL();
    } catch (const platform::Panic& p) {
        EXPECT_EQ(p.message(), "cannot sample empty range");
    }
    EXPECT_THROW(rng.uniform_u64(5, 5), platform::Panic);
    std::int8_t none;
    rng.fill_i8(&none, 0, 1, 0);  // nothing drawn, nothing checked
}

TEST(ThreadRng, HalfOpenAndDoubleRanges) {
    auto& rng = ThreadRng::current();
    std::array<int, 5> counts{};
    for (int i = 0; i < 50000; ++i) {
        const auto v = rng.uniform_u64(10, 15);
        ASSERT_GE(v, 10u);
        ASSERT_LT(v, 15u);
        ++counts[v - 10];
    }
    for (int c : counts) EXPECT_GT(c, 9000);
    int below = 0;
    for (int i = 0; i < 100000; ++i) {
        const double d = rng.uniform_double();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        below += d < 0.7;
    }
    EXPECT_GT(below, 69000);
    EXPECT_LT(below, 71000);
}

TEST(ThreadRng, ThreadsHaveTheirOwnStreams) {
    std::uint64_t a = 0, b = 0;
    const ThreadRng* pa = nullptr;
    const ThreadRng* pb = nullptr;
    std::thread t1([&] { a = ThreadRng::current().next_u64(); pa = &ThreadRng::current(); });
    t1.join();
    std::thread t2([&] { b = ThreadRng::current().next_u64(); pb = &ThreadRng::current(); });
    t2.join();
    EXPECT_NE(a, b);
    EXPECT_EQ(&ThreadRng::current(), &ThreadRng::current());
    (void)pa;
    (void)pb;
}

}  // namespace
}  // namespace holvex::ffi::rng
