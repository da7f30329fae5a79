// Transcript fold of one hash tile: the running products of an h x w tile of
// A'·B' folded into 16 words after every `rank`-wide chunk of the common
// dimension.
//
// For chunk c = 1 .. floor(k / rank): acc[i][j] += sum over the chunk's
// positions t of A'[r_i][t] * B'^T[c_j][t] (wrapping 32-bit arithmetic), then
// x = XOR of all h*w accumulators and T[(c-1) mod 16] = rotl32(T, 13) ^ x.
// The last k mod rank positions never enter the fold. The 16 words written
// little-endian are the message of the jackpot hash.
//
// Three forms give bit-identical words:
//  - the scalar reference over int8 or int16 operands (any values);
//  - the AVX2 kernel over int8 operands within [-127, 127] (|a|·|b| pairs
//    never saturate the 16-bit pair sums);
//  - the AVX-512 VNNI kernel over any int8 operands: unsigned-by-signed byte
//    products of (b + 128) and a, with 128·(sum of a over the chunk)
//    subtracted per row, which is exact modulo 2^32.
// The fastest kernel the CPU runs is chosen once at run time, after a
// known-answer check against the reference; the choice is logged once at
// debug level. Operands are prepared once per row tile and column tile
// (RowTile, ColumnTile) and shared by every tile that uses them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/uninitialised_allocator.hpp"

namespace holvex::circuit::tile_fold {

using Transcript = std::array<std::uint32_t, 16>;

enum class Kernel { Scalar, Avx2, Avx512Vnni };

// The fastest kernel this CPU runs that passed its start-up check against the
// reference (a kernel that disagrees is logged as an error and never chosen).
Kernel best_kernel();
// Whether the CPU has the instructions of the kernel.
bool kernel_available(Kernel kernel);
// Whether the CPU has the kernel and it passes the start-up known-answer
// check (run once per kernel; the scalar reference always passes).
bool kernel_checked(Kernel kernel);
std::string_view kernel_name(Kernel kernel);

// Folds one chunk's XOR into the transcript (c is 1-based).
inline void fold_word(Transcript& t, std::size_t c, std::uint32_t x) {
    std::uint32_t& word = t[(c - 1) % 16];
    word = ((word << 13) | (word >> 19)) ^ x;
}

// The 64-byte message: the 16 words little-endian.
std::array<std::uint8_t, 64> transcript_bytes(const Transcript& t);

// Scalar reference. rows: h pointers to rows of A' and cols: w pointers to
// rows of B'^T, each with at least floor(k / rank) * rank readable values.
Transcript fold_tile_reference(std::span<const std::int8_t* const> rows, std::span<const std::int8_t* const> cols,
                               std::size_t k, std::size_t rank);
Transcript fold_tile_reference(std::span<const std::int16_t* const> rows, std::span<const std::int16_t* const> cols,
                               std::size_t k, std::size_t rank);

// A column tile of int8 B'^T rows prepared for a kernel: the column pointers
// (scalar kernel) and, for the SIMD kernels, the values interleaved by groups
// of 4 positions: packed[(q * w_padded + j) * 4 + t] = col_j[4q + t], with the
// columns padded to a multiple of the kernel's vector width with columns of
// zeros (which add nothing to the XOR). For the VNNI kernel every packed byte
// is the value plus 128, as an unsigned byte.
//
// The SIMD kernels read only the packed copy, so for them the columns need
// not outlive the tile; the scalar kernel reads the columns themselves.
// prepare() refills a tile in place, keeping its buffers (a miner reuses its
// tiles from one attempt to the next).
class ColumnTile {
public:
    ColumnTile() = default;
    ColumnTile(std::span<const std::int8_t* const> cols, std::size_t k, std::size_t rank, Kernel kernel);
    void prepare(std::span<const std::int8_t* const> cols, std::size_t k, std::size_t rank, Kernel kernel);

    std::size_t width() const { return cols_.size(); }
    std::size_t folded_len() const { return folded_len_; }
    Kernel kernel() const { return kernel_; }
    std::span<const std::int8_t* const> columns() const { return cols_; }
    const std::int8_t* packed() const { return packed_.data(); }
    std::size_t padded_width() const { return padded_width_; }

private:
    std::vector<const std::int8_t*> cols_;
    platform::UninitialisedVector<std::int8_t> packed_;
    std::size_t folded_len_ = 0;
    std::size_t padded_width_ = 0;
    Kernel kernel_ = Kernel::Scalar;
};

// A row tile of int8 A' rows prepared for a kernel: the row pointers and, for
// the VNNI kernel, the rows interleaved by groups of 4 positions
// (packed[(q * h + i) * 4 + t] = row_i[4q + t]) and per chunk c and row i the
// word 128 · (sum of row_i over chunk c), wrapping.
// The AVX2 and scalar kernels read the rows themselves, which must then
// outlive the tile; prepare() refills a tile in place as for ColumnTile.
class RowTile {
public:
    RowTile() = default;
    RowTile(std::span<const std::int8_t* const> rows, std::size_t k, std::size_t rank, Kernel kernel);
    void prepare(std::span<const std::int8_t* const> rows, std::size_t k, std::size_t rank, Kernel kernel);

    std::size_t height() const { return rows_.size(); }
    std::size_t folded_len() const { return folded_len_; }
    Kernel kernel() const { return kernel_; }
    std::span<const std::int8_t* const> rows() const { return rows_; }
    const std::int8_t* packed() const { return packed_.data(); }
    const std::uint32_t* corrections() const { return corrections_.data(); }

private:
    std::vector<const std::int8_t*> rows_;
    platform::UninitialisedVector<std::int8_t> packed_;
    platform::UninitialisedVector<std::uint32_t> corrections_;
    std::size_t folded_len_ = 0;
    Kernel kernel_ = Kernel::Scalar;
};

// Fold of the tile rows x columns with the tiles' kernel (both must be
// prepared for the same kernel, k and rank; Panic otherwise). Requires every
// value within [-127, 127] when the kernel is Avx2. The SIMD kernels need rank
// to be a multiple of 4; for other ranks the tiles are prepared for, and
// folded by, the scalar reference.
Transcript fold_tile(const RowTile& rows, const ColumnTile& cols, std::size_t k, std::size_t rank);
// The same for rows used by one tile only: prepares them for the column
// tile's kernel first.
Transcript fold_tile(std::span<const std::int8_t* const> rows, const ColumnTile& cols, std::size_t k,
                     std::size_t rank);

namespace detail {
// AVX2 kernel; chunks = floor(k / rank), rank a multiple of 4. XORs the
// accumulators after chunk c into the 8 lanes chunk_lanes[8c .. 8c + 7].
void fold_avx2(const std::int8_t* const* rows, std::size_t h, const std::int8_t* packed, std::size_t padded_width,
               std::size_t rank, std::size_t chunks, std::uint32_t* chunk_lanes);
// AVX-512 VNNI kernel over a packed row tile and a packed (offset) column
// tile whose padded width is a multiple of 16; XORs the accumulators after
// chunk c into the 16 lanes chunk_lanes[16c .. 16c + 15].
void fold_avx512_vnni(const std::int8_t* rows_packed, const std::uint32_t* corrections, std::size_t h,
                      const std::int8_t* cols_packed, std::size_t padded_width, std::size_t rank, std::size_t chunks,
                      std::uint32_t* chunk_lanes);

// Tile packing, the layout of ColumnTile and RowTile: for q < quads,
// word q * padded_n + j of dst is word q (positions 4q .. 4q + 3) of src[j]
// XOR offset for j < n, and offset alone for n <= j < padded_n. The
// reference and the AVX-512 form (16 x 16 word transpositions) write the
// same bytes; the one used is chosen once at run time after a check against
// the reference.
void pack_words_reference(const std::int8_t* const* src, std::size_t n, std::size_t padded_n, std::size_t quads,
                          std::uint32_t offset, std::int8_t* dst);
void pack_words_avx512(const std::int8_t* const* src, std::size_t n, std::size_t padded_n, std::size_t quads,
                       std::uint32_t offset, std::int8_t* dst);
void pack_words(const std::int8_t* const* src, std::size_t n, std::size_t padded_n, std::size_t quads,
                std::uint32_t offset, std::int8_t* dst);
// The corrections of a packed row tile of height h (padded_n = h, offset 0):
// corrections[c * h + i] = 128 * (sum of row i over the quads_per_chunk
// words of chunk c), wrapping. The AVX-512 form needs F, BW and VNNI.
void chunk_corrections_reference(const std::int8_t* packed, std::size_t h, std::size_t quads_per_chunk,
                                 std::size_t chunks, std::uint32_t* corrections);
void chunk_corrections_avx512_vnni(const std::int8_t* packed, std::size_t h, std::size_t quads_per_chunk,
                                   std::size_t chunks, std::uint32_t* corrections);
}  // namespace detail

}  // namespace holvex::circuit::tile_fold
