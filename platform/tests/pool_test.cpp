/*
 * Tests the pool helpers: chunks cover every index once, map keeps input order, and join returns
 * both results. Exceptions in tasks reach the caller and leave the pool usable. Nested loops
 * finish, and run_limited caps the threads of nested helpers. A throwing spawned task does not
 * stop others, and process exit waits for a running spawned task. peak_concurrency measures
 * parallelism by counting the threads inside a shared body.
 */
#include "platform/pool.hpp"
#include "platform/panic.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

namespace platform::pool {
namespace {

TEST(Pool, ChunksCoverTheRangeExactlyOnce) {
    for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 1000u}) {
        std::vector<std::atomic<int>> hits(n);
        std::atomic<std::size_t> calls{0};
        for_each_chunk(n, 64, [&](std::size_t b, std::size_t e) {
            ASSERT_LT(b, e);
            ASSERT_LE(e - b, 64u);
            for (std::size_t i = b; i < e; ++i) hits[i]++;
            calls++;
        });
        for (auto& h : hits) EXPECT_EQ(h.load(), 1);
        // One call per chunk of 64: n = 65 gives (65 + 63) / 64 = 2 calls, the second covering
        // only index 64; n = 0 gives none.
        EXPECT_EQ(calls.load(), (n + 63) / 64);
    }
}

TEST(Pool, MapKeepsInputOrder) {
    auto squares = map(10000, [](std::size_t i) { return i * i; });
    ASSERT_EQ(squares.size(), 10000u);
    for (std::size_t i = 0; i < squares.size(); ++i) EXPECT_EQ(squares[i], i * i);
}

TEST(Pool, JoinReturnsBothResults) {
    auto [a, b] = join([] { return 1; }, [] { return std::string("two"); });
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, "two");
}

TEST(Pool, ExceptionsInTasksReachTheCaller) {
    EXPECT_THROW(for_each_index(1000, [](std::size_t i) {
                     if (i == 777) panic("boom");
                 }),
                 Panic);
    EXPECT_THROW(map(100, [](std::size_t i) {
                     if (i == 3) throw std::runtime_error("x");
                     return i;
                 }),
                 std::runtime_error);
    EXPECT_THROW(join([] { return 1; }, []() -> int { panic("right"); }), Panic);
    // The pool keeps working afterwards.
    EXPECT_EQ(map(4, [](std::size_t i) { return i; }).back(), 3u);
}

TEST(Pool, NestedLoopsComplete) {
    std::atomic<std::size_t> total{0};
    for_each_index(16, [&](std::size_t) {
        for_each_chunk(1000, 10, [&](std::size_t b, std::size_t e) { total += e - b; });
    });
    EXPECT_EQ(total.load(), 16000u);
}

// Peak number of threads inside body(i) over a loop of n indices.
template <class Loop>
std::size_t peak_concurrency(Loop&& loop) {
    std::atomic<std::size_t> inside{0}, peak{0};
    loop([&] {
        const std::size_t now = ++inside;
        std::size_t p = peak.load();
        // Raises peak to now unless a larger value is already stored. On failure
        // compare_exchange_weak reloads p, so the loop ends once peak >= now.
        while (now > p && !peak.compare_exchange_weak(p, now)) {
        }
        // The sleep keeps each body running long enough for other threads to overlap it, so the
        // peak reflects real concurrency.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --inside;
    });
    return peak.load();
}

TEST(Pool, RunLimitedCapsTheThreadsOfNestedLoops) {
    for (std::size_t limit : {1u, 2u}) {
        const std::size_t peak = peak_concurrency([&](auto&& body) {
            run_limited(limit, [&] {
                // Both the outer loop and the nested for_each_chunk run under the limit, because
                // pool workers inside the limited arena route their nested helpers back into it.
                for_each_index(8, [&](std::size_t) { for_each_chunk(64, 1, [&](std::size_t, std::size_t) { body(); }); });
            });
        });
        EXPECT_GE(peak, 1u);
        EXPECT_LE(peak, limit);
    }
    // Outside run_limited the whole pool serves the loops again.
    if (num_threads() > 1) {
        const std::size_t peak = peak_concurrency([&](auto&& body) {
            for_each_chunk(256, 1, [&](std::size_t, std::size_t) { body(); });
        });
        EXPECT_GT(peak, 1u);
    }
    EXPECT_THROW(run_limited(1, [] { for_each_index(4, [](std::size_t) { panic("limited"); }); }), Panic);
}

TEST(Pool, SpawnedTaskFailuresDoNotTerminate) {
    std::atomic<bool> ran{false};
    spawn([] { throw std::runtime_error("dropped"); });
    spawn([&] { ran = true; });
    // Polls for about 2 s; the first task's exception must not keep the second from running.
    for (int i = 0; i < 2000 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran.load());
}

// A task still running when the process exits finishes first: what it owns
// is released, not left behind (a leak checker at exit would report it).
TEST(Pool, ExitWaitsForSpawnedTasks) {
    // Threadsafe death tests run the child as a freshly started process instead of a fork of one
    // whose pool threads already exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            spawn([] {
                // The sleep outlasts the call to exit. The message reaches stderr only because
                // pool teardown waits, for up to 10 s, until spawned tasks finish.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::fputs("spawned task finished\n", stderr);
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "spawned task finished");
}

}  // namespace
}  // namespace platform::pool
