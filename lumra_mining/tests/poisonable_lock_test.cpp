// The lock that guards each circuit cache: a failure thrown while it is held
// poisons it for good, one returned as a value does not; runs never overlap.
#include "lumra_mining/poisonable_lock.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace lumra_mining {
namespace {

TEST(PoisonableLock, ThrowingBodyPoisonsForGoodAndLeavesTheLockFree) {
    PoisonableLock<int> lock;
    EXPECT_EQ(lock.run([](int& v) { return ++v; }), 1);
    EXPECT_THROW(lock.run([](int& v) -> int {
                     v = 100;
                     throw std::runtime_error("internal");
                 }),
                 std::runtime_error);
    EXPECT_TRUE(lock.poisoned());
    bool called = false;
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(lock.run([&](int&) { called = true; }), Poisoned);
    }
    EXPECT_FALSE(called);
    // The lock was released on each refusal: another thread gets through to it.
    std::thread other([&] { EXPECT_THROW(lock.run([](int&) {}), Poisoned); });
    other.join();
}

TEST(PoisonableLock, ReturnedFailureDoesNotPoison) {
    PoisonableLock<int> lock;
    const auto failed = lock.run([](int&) { return std::make_pair(false, 7); });
    EXPECT_FALSE(failed.first);
    EXPECT_FALSE(lock.poisoned());
    EXPECT_EQ(lock.run([](int& v) { return v + 1; }), 1);
}

TEST(PoisonableLock, RunsOnOneValueNeverOverlap) {
    PoisonableLock<int> lock;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                lock.run([&](int& v) {
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    ++v;
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(lock.run([](int& v) { return v; }), 800);
}

}  // namespace
}  // namespace lumra_mining
