// Merkle leaves of equal width, stored row after row in one allocation, and
// read-only windows on them. A tree over a large LDE has up to millions of
// short rows; a vector per row would cost an allocation, its allocator
// bookkeeping and its own page faults for every row.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "platform/huge_page_array.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace trovek::hash::leaf_rows {

using field::GoldilocksField;

// `count` rows of `width` elements, back to back from `data`; borrowed.
class RowsView {
public:
    RowsView() = default;
    RowsView(const GoldilocksField* data, std::size_t count, std::size_t width)
        : data_(data), count_(count), width_(width) {}

    std::size_t size() const { return count_; }
    std::size_t width() const { return width_; }
    std::span<const GoldilocksField> operator[](std::size_t i) const { return {data_ + i * width_, width_}; }
    // Rows begin .. begin + count (unchecked, like std::span::subspan).
    RowsView subview(std::size_t begin, std::size_t count) const { return {data_ + begin * width_, count, width_}; }

private:
    const GoldilocksField* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t width_ = 0;
};

class LeafRows {
public:
    LeafRows() = default;
    // `count` rows of `width` elements, uninitialised: every element must be
    // written (through row()) before it is read. Panics when the size overflows.
    LeafRows(std::size_t count, std::size_t width);
    // A copy of `rows`, which must all have the same length: panics with
    // "Merkle leaves of unequal lengths: {} and {}" otherwise.
    static LeafRows copy_of(std::span<const std::vector<GoldilocksField>> rows);
    LeafRows(const LeafRows& other);
    LeafRows& operator=(const LeafRows& other);
    // A moved-from LeafRows is empty.
    LeafRows(LeafRows&& other) noexcept
        : count_(std::exchange(other.count_, 0)),
          width_(std::exchange(other.width_, 0)),
          values_(std::move(other.values_)) {}
    LeafRows& operator=(LeafRows&& other) noexcept {
        count_ = std::exchange(other.count_, 0);
        width_ = std::exchange(other.width_, 0);
        values_ = std::move(other.values_);
        return *this;
    }

    std::size_t size() const { return count_; }
    std::size_t width() const { return width_; }
    std::span<const GoldilocksField> operator[](std::size_t i) const { return view()[i]; }
    std::span<GoldilocksField> row(std::size_t i) { return {values_.data() + i * width_, width_}; }
    RowsView view() const { return {values_.data(), count_, width_}; }

private:
    std::size_t count_ = 0;
    std::size_t width_ = 0;
    platform::HugePageArray<GoldilocksField> values_;
};

}  // namespace trovek::hash::leaf_rows
