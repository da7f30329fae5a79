// Transcript fold: scalar reference, column packing and kernel dispatch.
#include "holvex/circuit/tile_fold.hpp"

#include <cstring>

#include "platform/panic.hpp"

namespace holvex::circuit::tile_fold {
namespace {

template <class T>
Transcript reference(std::span<const T* const> rows, std::span<const T* const> cols, std::size_t k,
                     std::size_t rank) {
    if (rank == 0) platform::panic("fold rank must be non-zero");
    Transcript t{};
    const std::size_t chunks = k / rank;
    const std::size_t h = rows.size();
    const std::size_t w = cols.size();
    // Accumulators as unsigned words: the 32-bit wrap-around is then defined.
    std::vector<std::uint32_t> acc(h * w, 0);
    for (std::size_t c = 1; c <= chunks; ++c) {
        const std::size_t lo = (c - 1) * rank;
        const std::size_t hi = c * rank;
        std::uint32_t x = 0;
        for (std::size_t i = 0; i < h; ++i) {
            for (std::size_t j = 0; j < w; ++j) {
                std::uint32_t sum = acc[i * w + j];
                for (std::size_t p = lo; p < hi; ++p) {
                    const std::int32_t prod = static_cast<std::int32_t>(rows[i][p]) * static_cast<std::int32_t>(cols[j][p]);
                    sum += static_cast<std::uint32_t>(prod);
                }
                acc[i * w + j] = sum;
                x ^= sum;
            }
        }
        fold_word(t, c, x);
    }
    return t;
}

bool cpu_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace

Kernel best_kernel() { return cpu_has_avx2() ? Kernel::Avx2 : Kernel::Scalar; }

bool kernel_available(Kernel kernel) { return kernel == Kernel::Scalar || cpu_has_avx2(); }

std::array<std::uint8_t, 64> transcript_bytes(const Transcript& t) {
    std::array<std::uint8_t, 64> out{};
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(t[i] >> (8 * b));
    }
    return out;
}

Transcript fold_tile_reference(std::span<const std::int8_t* const> rows, std::span<const std::int8_t* const> cols,
                               std::size_t k, std::size_t rank) {
    return reference<std::int8_t>(rows, cols, k, rank);
}

Transcript fold_tile_reference(std::span<const std::int16_t* const> rows, std::span<const std::int16_t* const> cols,
                               std::size_t k, std::size_t rank) {
    return reference<std::int16_t>(rows, cols, k, rank);
}

ColumnTile::ColumnTile(std::span<const std::int8_t* const> cols, std::size_t k, std::size_t rank, Kernel kernel)
    : cols_(cols.begin(), cols.end()), kernel_(kernel) {
    if (rank == 0) platform::panic("fold rank must be non-zero");
    if (!kernel_available(kernel)) platform::panic("fold kernel not available on this CPU");
    folded_len_ = (k / rank) * rank;
    if (kernel_ == Kernel::Avx2 && rank % 4 != 0) kernel_ = Kernel::Scalar;
    if (kernel_ != Kernel::Avx2) return;
    padded_width_ = (cols_.size() + 7) / 8 * 8;
    const std::size_t quads = folded_len_ / 4;
    packed_.assign(quads * padded_width_ * 4, 0);
    for (std::size_t j = 0; j < cols_.size(); ++j) {
        const std::int8_t* col = cols_[j];
        for (std::size_t q = 0; q < quads; ++q) std::memcpy(&packed_[(q * padded_width_ + j) * 4], col + 4 * q, 4);
    }
}

Transcript fold_tile(std::span<const std::int8_t* const> rows, const ColumnTile& cols, std::size_t k,
                     std::size_t rank) {
    if (cols.kernel() != Kernel::Avx2) return fold_tile_reference(rows, cols.columns(), k, rank);
    if (rank == 0 || (k / rank) * rank != cols.folded_len()) platform::panic("column tile packed for another k or rank");
    const std::size_t chunks = k / rank;
    thread_local std::vector<std::uint32_t> lanes;
    lanes.assign(8 * chunks, 0);
    if (cols.width() != 0 && !rows.empty()) {
        detail::fold_avx2(rows.data(), rows.size(), cols.packed(), cols.padded_width(), rank, chunks, lanes.data());
    }
    Transcript t{};
    for (std::size_t c = 1; c <= chunks; ++c) {
        std::uint32_t x = 0;
        for (std::size_t l = 0; l < 8; ++l) x ^= lanes[8 * (c - 1) + l];
        fold_word(t, c, x);
    }
    return t;
}

}  // namespace holvex::circuit::tile_fold
