// Parallel matrix transpose: rows of equal length in, one row per column out.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/panic.hpp"
#include "platform/pool.hpp"

namespace trovek::util {

// result[i][r] = matrix[r][i] for i below the length of matrix[0]. Output rows
// are built in parallel on the worker pool; each task writes only its rows.
// An empty matrix, or a row shorter than the first, is an internal failure
// (index out of bounds).
template <class T>
std::vector<std::vector<T>> transpose(const std::vector<std::vector<T>>& matrix) {
    if (matrix.empty()) platform::panic("index out of bounds: the len is 0 but the index is 0");
    const std::size_t len = matrix[0].size();
    for (const auto& row : matrix) {
        if (row.size() < len) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", row.size(), row.size());
        }
    }
    std::vector<std::vector<T>> out(len);
    const std::size_t rows = matrix.size();
    platform::pool::for_each_chunk(len, 64, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            std::vector<T>& row = out[i];
            row.reserve(rows);
            for (std::size_t r = 0; r < rows; ++r) row.push_back(matrix[r][i]);
        }
    });
    return out;
}

}  // namespace trovek::util
