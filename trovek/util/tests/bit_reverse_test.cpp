// Bit reversal against its definition arr'[rev_k(i)] = arr[i], on both sides
// of the 64 KiB switch between the direct and the blocked method, for even
// and odd k and for elements of 8, 16 and 24 bytes.
#include "trovek/util/bit_reverse.hpp"

#include <gtest/gtest.h>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::util {
namespace {

using F = field::GoldilocksField;
using E = field::QuadraticExtension;

template <class T, class Make>
void check_against_definition(std::size_t k, Make make) {
    const std::size_t n = std::size_t{1} << k;
    std::vector<T> original;
    for (std::size_t i = 0; i < n; ++i) original.push_back(make(i));
    std::vector<T> arr = original;
    reverse_index_bits_in_place(std::span<T>(arr));
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(arr[reverse_bits(i, k)], original[i]) << "k=" << k << " i=" << i;
    reverse_index_bits_in_place(std::span<T>(arr));
    EXPECT_EQ(arr, original);
}

TEST(BitReverse, SmallExample) {
    std::vector<int> v = {0, 1, 2, 3, 4, 5, 6, 7};
    reverse_index_bits_in_place(v);
    EXPECT_EQ(v, (std::vector<int>{0, 4, 2, 6, 1, 5, 3, 7}));
    std::vector<int> one = {42};
    reverse_index_bits_in_place(one);
    EXPECT_EQ(one, std::vector<int>{42});
    std::vector<int> three(3);
    EXPECT_THROW(reverse_index_bits_in_place(three), platform::Panic);
}

TEST(BitReverse, MatchesDefinition) {
    for (std::size_t k = 0; k <= 16; ++k) check_against_definition<F>(k, [](std::size_t i) { return F(i * 7 + 1); });
    for (std::size_t k : {0, 5, 11, 12, 13}) {
        check_against_definition<E>(k, [](std::size_t i) { return E(F(i), F(i + 1)); });
    }
    // Rows (24-byte elements): the blocked method starts at 2^12.
    for (std::size_t k : {3, 11, 12, 13}) {
        check_against_definition<std::vector<F>>(k, [](std::size_t i) { return std::vector<F>{F(i), F(2 * i)}; });
    }
}

}  // namespace
}  // namespace trovek::util
