// In-place bit-reversal permutation: the element at index i moves to
// rev_k(i) for a slice of length 2^k (an involution).
//
// Slices of at most 64 KiB use the direct method: a 6-bit reversal table, so
// only the block index is reversed once per 64 elements. Larger slices use a
// cache-blocked method: view the slice as 2^h chunks of 2^s elements
// (h = k / 2, s = k - h), swap chunks i and rev_h(i), transpose the square
// 2^h x 2^h matrices of the chunk grid recursively in 8 x 8 tiles, and swap
// chunks again. Both give exactly i -> rev_k(i).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "trovek/util/bits.hpp"

namespace trovek::util {

namespace detail {
// rev_6(i) for i < 64.
inline constexpr std::array<std::uint8_t, 64> BIT_REVERSE_6BIT = [] {
    std::array<std::uint8_t, 64> t{};
    for (unsigned i = 0; i < 64; ++i) t[i] = static_cast<std::uint8_t>(reverse_bits(i, 6));
    return t;
}();

inline constexpr std::size_t BIG_T_SIZE = 1 << 16;  // bytes; above this the blocked method runs
inline constexpr std::size_t SMALL_ARR_SIZE_LB = 3;  // square transposes bottom out at 8 x 8

template <class T>
void swap_at(std::span<T> arr, std::size_t a, std::size_t b) {
    using std::swap;
    swap(arr[a], arr[b]);
}

template <class T>
void reverse_index_bits_small(std::span<T> arr, std::size_t k) {
    const std::size_t n = arr.size();
    if (k <= 6) {
        for (std::size_t src = 0; src < n; ++src) {
            const std::size_t dst = BIT_REVERSE_6BIT[src] >> (6 - k);
            if (src < dst) swap_at(arr, src, dst);
        }
        return;
    }
    const std::size_t dst_shift = k - 6;
    for (std::size_t c = 0; c < n / 64; ++c) {
        const std::size_t dst_lo = static_cast<std::size_t>(reverse_bits_u64(c) >> (64 - dst_shift));
        for (std::size_t src_lo = 0; src_lo < 64; ++src_lo) {
            const std::size_t src = 64 * c + src_lo;
            const std::size_t dst = (static_cast<std::size_t>(BIT_REVERSE_6BIT[src_lo]) << dst_shift) + dst_lo;
            if (src < dst) swap_at(arr, src, dst);
        }
    }
}

template <class T>
void reverse_chunks(std::span<T> arr, std::size_t lb_num_chunks, std::size_t lb_chunk_size) {
    const std::size_t chunk = std::size_t{1} << lb_chunk_size;
    for (std::size_t i = 0; i < (std::size_t{1} << lb_num_chunks); ++i) {
        const std::size_t j = static_cast<std::size_t>(reverse_bits(i, lb_num_chunks));
        if (i < j) {
            std::swap_ranges(arr.begin() + static_cast<std::ptrdiff_t>(i * chunk),
                             arr.begin() + static_cast<std::ptrdiff_t>((i + 1) * chunk),
                             arr.begin() + static_cast<std::ptrdiff_t>(j * chunk));
        }
    }
}
}  // namespace detail

// Swaps M0[i, j] = arr[((i + x) << s) + j + y] with M1[j, i] =
// arr[(i + x) + ((j + y) << s)] for the 2^t x 2^t blocks at (x, y) and (y, x).
template <class T>
void transpose_swap_square(std::span<T> arr, std::size_t lb_stride, std::size_t lb_size, std::size_t x,
                           std::size_t y) {
    if (lb_size <= detail::SMALL_ARR_SIZE_LB) {
        const std::size_t size = std::size_t{1} << lb_size;
        for (std::size_t i = x; i < x + size; ++i) {
            for (std::size_t j = y; j < y + size; ++j) detail::swap_at(arr, i + (j << lb_stride), (i << lb_stride) + j);
        }
        return;
    }
    const std::size_t u = lb_size - 1;
    const std::size_t b = std::size_t{1} << u;
    transpose_swap_square(arr, lb_stride, u, x, y);
    transpose_swap_square(arr, lb_stride, u, x + b, y);
    transpose_swap_square(arr, lb_stride, u, x, y + b);
    transpose_swap_square(arr, lb_stride, u, x + b, y + b);
}

// Transposes in place the 2^t x 2^t matrix M[i, j] = arr[((i + x) << s) + j + x].
template <class T>
void transpose_in_place_square(std::span<T> arr, std::size_t lb_stride, std::size_t lb_size, std::size_t x) {
    if (lb_size <= detail::SMALL_ARR_SIZE_LB) {
        const std::size_t size = std::size_t{1} << lb_size;
        for (std::size_t i = x + 1; i < x + size; ++i) {
            for (std::size_t j = x; j < i; ++j) detail::swap_at(arr, i + (j << lb_stride), (i << lb_stride) + j);
        }
        return;
    }
    const std::size_t u = lb_size - 1;
    const std::size_t b = std::size_t{1} << u;
    transpose_in_place_square(arr, lb_stride, u, x);
    transpose_swap_square(arr, lb_stride, u, x, x + b);
    transpose_in_place_square(arr, lb_stride, u, x + b);
}

// Moves arr[i] to arr[rev_k(i)]; the length must be a power of two
// ("Not a power of two: {}" otherwise).
template <class T>
void reverse_index_bits_in_place(std::span<T> arr) {
    const std::size_t n = arr.size();
    const std::size_t k = log2_strict(n);
    if (n * sizeof(T) <= detail::BIG_T_SIZE) {
        detail::reverse_index_bits_small(arr, k);
        return;
    }
    const std::size_t lb_num_chunks = k >> 1;
    const std::size_t lb_chunk_size = k - lb_num_chunks;
    detail::reverse_chunks(arr, lb_num_chunks, lb_chunk_size);
    transpose_in_place_square(arr, lb_chunk_size, lb_num_chunks, 0);
    if (lb_num_chunks != lb_chunk_size) {
        transpose_in_place_square(arr.subspan(std::size_t{1} << lb_num_chunks), lb_chunk_size, lb_num_chunks, 0);
    }
    detail::reverse_chunks(arr, lb_num_chunks, lb_chunk_size);
}

template <class T>
void reverse_index_bits_in_place(std::vector<T>& arr) {
    reverse_index_bits_in_place(std::span<T>(arr));
}

}  // namespace trovek::util
