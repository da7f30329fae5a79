// Large uninitialised arrays: every size class keeps its elements and hands
// the allocation over on moves (the sanitizer build checks the sized frees).
#include "platform/huge_page_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(HugePageArray, EverySizeClassHoldsItsElementsAndMoves) {
    constexpr std::size_t kHugePageElements = (std::size_t{2} << 20) / sizeof(std::uint64_t);
    for (const std::size_t count : {std::size_t{0}, std::size_t{5}, kHugePageElements - 1, kHugePageElements,
                                    3 * kHugePageElements + 7}) {
        platform::HugePageArray<std::uint64_t> a(count);
        ASSERT_EQ(a.size(), count);
        for (std::size_t i = 0; i < count; ++i) a.data()[i] = i * 7;
        platform::HugePageArray<std::uint64_t> b(std::move(a));
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(a.data(), nullptr);
        ASSERT_EQ(b.size(), count);
        platform::HugePageArray<std::uint64_t> c(1);
        c = std::move(b);
        ASSERT_EQ(c.size(), count);
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(c.data()[i], i * 7) << count;
    }
}

TEST(HugePageArray, OversizedCountsPanic) {
    EXPECT_THROW(platform::HugePageArray<std::uint64_t>(SIZE_MAX / 4), platform::Panic);
}

}  // namespace
