/*
 * Tests the vector transpose on small, malformed and large matrices, and the in-place square
 * transpose against the index swap.
 */
#include "trovek/util/transpose.hpp"

#include <gtest/gtest.h>

#include "trovek/util/bit_reverse.hpp"

namespace trovek::util {
namespace {

TEST(Transpose, Matrix) {
    const std::vector<std::vector<int>> m = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(transpose(m), (std::vector<std::vector<int>>{{1, 4}, {2, 5}, {3, 6}}));
    // A single empty row gives no output rows, while no rows at all panics.
    EXPECT_TRUE(transpose(std::vector<std::vector<int>>{{}}).empty());
    EXPECT_THROW(transpose(std::vector<std::vector<int>>{}), platform::Panic);
    // A row shorter than the first panics.
    EXPECT_THROW(transpose(std::vector<std::vector<int>>{{1, 2}, {3}}), platform::Panic);
    // Large enough to run on several workers.
    std::vector<std::vector<int>> big(7, std::vector<int>(1000));
    for (int r = 0; r < 7; ++r) {
        // The value r*1000 + c records each cell's origin so the check below can find it.
        for (int c = 0; c < 1000; ++c) big[r][c] = r * 1000 + c;
    }
    const auto t = transpose(big);
    ASSERT_EQ(t.size(), 1000u);
    for (int c = 0; c < 1000; ++c) {
        for (int r = 0; r < 7; ++r) ASSERT_EQ(t[c][r], r * 1000 + c);
    }
}

TEST(Transpose, SquareInPlace) {
    // 16 x 16 matrix stored with row stride 2^4: transposed by the recursive tiles.
    std::vector<int> a(256);
    for (int i = 0; i < 256; ++i) a[i] = i;
    transpose_in_place_square(std::span<int>(a), 4, 4, 0);
    for (int i = 0; i < 16; ++i) {
        // Element (i, j) must hold what was at (j, i), whose value was j*16 + i.
        for (int j = 0; j < 16; ++j) ASSERT_EQ(a[i * 16 + j], j * 16 + i);
    }
}

}  // namespace
}  // namespace trovek::util
