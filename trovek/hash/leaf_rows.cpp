/*
 * Builds LeafRows storage: the sized constructor checks count times width for overflow, then
 * allocates one huge-page array. Copying goes through that constructor and copies every element.
 * Copy assignment moves a fresh copy in. copy_of checks that every row matches the first row's
 * length before copying rows in order.
 */
#include "trovek/hash/leaf_rows.hpp"

#include <algorithm>

#include "platform/panic.hpp"

namespace trovek::hash::leaf_rows {

LeafRows::LeafRows(std::size_t count, std::size_t width) : count_(count), width_(width) {
    // Dividing the product by width reveals wraparound. Width 0 skips the check to avoid dividing
    // by zero.
    if (width != 0 && count * width / width != count) platform::panic("Merkle leaf buffer size overflows");
    values_ = platform::HugePageArray<GoldilocksField>(count * width);
}

LeafRows::LeafRows(const LeafRows& other) : LeafRows(other.count_, other.width_) {
    std::copy_n(other.values_.data(), count_ * width_, values_.data());
}

LeafRows& LeafRows::operator=(const LeafRows& other) {
    if (this != &other) *this = LeafRows(other);
    return *this;
}

LeafRows LeafRows::copy_of(std::span<const std::vector<GoldilocksField>> rows) {
    // An empty span gives width 0 and an empty result.
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    for (const auto& r : rows) {
        if (r.size() != width) platform::panicf("Merkle leaves of unequal lengths: {} and {}", width, r.size());
    }
    LeafRows out(rows.size(), width);
    for (std::size_t i = 0; i < rows.size(); ++i) std::copy(rows[i].begin(), rows[i].end(), out.row(i).begin());
    return out;
}

}  // namespace trovek::hash::leaf_rows
