// Arithmetic of the two GPU kernels, written once for the device and for the
// host reference that the tests run (this machine kind has no GPU).
//
// Everything here is plain integer index arithmetic or 32-bit wrapping
// arithmetic, so the same source gives the same answer on both sides:
//  - the block geometry and the launch shapes,
//  - the warp tiling of the 128 x 128 product and the register-fragment
//    layout of the int8 tensor-core instruction mma.m16n8k32 (row.col, s32
//    accumulators): which row and column of A, B and C every register of every
//    lane holds,
//  - the multiply-accumulate of one output over one 128-column slice,
//  - the hash-tile mapping of the 512 transcripts and the rotl13-XOR fold.
//
// Hash tiles. Transcript t covers the 4 x 8 entries of C with rows
// 4 * (t / 16) .. 4 * (t / 16) + 3 and columns 8 * (t % 16) .. 8 * (t % 16) + 7:
// the tiles of a configuration whose row pattern is 4 consecutive rows and
// whose column pattern is 8 consecutive columns, numbered in the miner's visit
// order (ascending base row, then ascending base column). C is row-major.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__CUDACC__)
#define QIV_HD __host__ __device__ __forceinline__
#else
#define QIV_HD inline
#endif

namespace qiv_cuda {

// Block geometry: 128 rows of A and 128 rows of B^T, K columns each.
inline constexpr int kBlockRows = 128;
inline constexpr int kSliceWidth = 128;  // columns added per step (noise rank 128)
inline constexpr int kCEntries = kBlockRows * kBlockRows;

// Launch shapes of the two kernels.
inline constexpr int kGemmBlocks = 16;
inline constexpr int kGemmThreads = 128;
inline constexpr int kFoldBlocks = 4;
inline constexpr int kFoldThreads = 128;

// Transcripts: 512 hash tiles of 4 x 8 entries, 16 words each.
inline constexpr int kTileRows = 4;
inline constexpr int kTileCols = 8;
inline constexpr int kTileEntries = kTileRows * kTileCols;
inline constexpr int kTilesPerRow = kBlockRows / kTileCols;  // column tiles per row tile
inline constexpr int kTranscripts = (kBlockRows / kTileRows) * kTilesPerRow;
inline constexpr int kTranscriptWords = 16;

static_assert(kTranscripts == kFoldBlocks * kFoldThreads, "one fold thread per transcript");

// Tensor-core shape m16n8k32 and the warp tiling: every warp owns a 16 x 16
// region of C (two n8 halves) and walks the 128-column slice in four k32 steps.
inline constexpr int kWarpSize = 32;
inline constexpr int kMmaM = 16;
inline constexpr int kMmaN = 8;
inline constexpr int kMmaK = 32;
inline constexpr int kWarpRegionRows = 16;
inline constexpr int kWarpRegionCols = 16;
inline constexpr int kWarpsPerRegionRow = kBlockRows / kWarpRegionCols;
inline constexpr int kGemmWarps = kGemmBlocks * kGemmThreads / kWarpSize;
inline constexpr int kHalvesPerWarp = kWarpRegionCols / kMmaN;
inline constexpr int kKStepsPerSlice = kSliceWidth / kMmaK;

static_assert(kGemmWarps * kWarpRegionRows * kWarpRegionCols == kCEntries,
              "the warps of one partial_gemm launch cover C exactly once");

// A position in a matrix: row, and column (for A and B^T the column is k).
struct Coord {
  int row;
  int col;
};

QIV_HD int c_index(int row, int col) { return row * kBlockRows + col; }

// ---- warp tiling and fragment layout (partial_gemm) ----

// Top-left corner of the 16 x 16 region of C owned by warp `warp` (0..63).
QIV_HD Coord warp_region(int warp) {
  return {(warp / kWarpsPerRegionRow) * kWarpRegionRows, (warp % kWarpsPerRegionRow) * kWarpRegionCols};
}

QIV_HD int lane_group(int lane) { return lane >> 2; }
QIV_HD int lane_in_group(int lane) { return lane & 3; }

// A fragment (16 x 32, row-major): register r (0..3) of a lane packs the four
// consecutive int8 values starting at the returned (row, k) of the 16 x 32
// sub-block, lowest byte first. Rows g and g + 8, k offsets 4t and 16 + 4t.
QIV_HD Coord a_fragment_origin(int lane, int reg) {
  return {lane_group(lane) + 8 * (reg & 1), 4 * lane_in_group(lane) + 16 * (reg >> 1)};
}

// B fragment (32 x 8, column-major, i.e. rows of B^T): register r (0..1) packs
// the four consecutive k values of column n = g starting at k = 4t + 16r. The
// returned row is n (a row of B^T), the column is k.
QIV_HD Coord b_fragment_origin(int lane, int reg) {
  return {lane_group(lane), 4 * lane_in_group(lane) + 16 * reg};
}

// C/D fragment (16 x 8, s32): element e (0..3) of a lane.
QIV_HD Coord c_fragment_coord(int lane, int elem) {
  return {lane_group(lane) + 8 * (elem >> 1), 2 * lane_in_group(lane) + (elem & 1)};
}

// Four int8 values, lowest address in the lowest byte. The device reads one
// aligned 32-bit word: row starts are multiples of K and k offsets multiples
// of 4, so the address is 4-aligned in a device allocation.
QIV_HD std::uint32_t load_packed4(const std::int8_t* p) {
#if defined(__CUDA_ARCH__)
  return *reinterpret_cast<const std::uint32_t*>(p);
#else
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
  }
  return v;
#endif
}

// Register r of the A fragment for the m16 x k32 sub-block whose top-left is
// (row0, k) of A (rows of length K).
QIV_HD std::uint32_t load_a_fragment(const std::int8_t* a, int K, int row0, int k, int lane, int reg) {
  const Coord o = a_fragment_origin(lane, reg);
  return load_packed4(a + static_cast<long>(row0 + o.row) * K + k + o.col);
}

// Register r of the B fragment for the k32 x n8 sub-block whose columns are
// rows col0 .. col0 + 7 of B^T, starting at column k.
QIV_HD std::uint32_t load_b_fragment(const std::int8_t* b, int K, int col0, int k, int lane, int reg) {
  const Coord o = b_fragment_origin(lane, reg);
  return load_packed4(b + static_cast<long>(col0 + o.row) * K + k + o.col);
}

// ---- multiply-accumulate of one output ----

// acc + sum over t in [k0, k0 + 128) of a_row[t] * b_row[t], each product and
// sum in wrapping 32-bit arithmetic (the tensor-core result for in-range data).
QIV_HD std::int32_t mac_slice(std::int32_t acc, const std::int8_t* a_row, const std::int8_t* b_row, int k0) {
  std::uint32_t sum = static_cast<std::uint32_t>(acc);
  for (int t = k0; t < k0 + kSliceWidth; ++t) {
    sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(a_row[t]) * static_cast<std::int32_t>(b_row[t]));
  }
  return static_cast<std::int32_t>(sum);
}

// ---- hash tiles and the transcript fold (fold_transcripts) ----

// Top-left corner of the 4 x 8 hash tile of transcript t.
QIV_HD Coord tile_origin(int t) { return {(t / kTilesPerRow) * kTileRows, (t % kTilesPerRow) * kTileCols}; }

// Entry e (0..31) of the tile of transcript t, row by row.
QIV_HD Coord tile_entry(int t, int e) {
  const Coord o = tile_origin(t);
  return {o.row + e / kTileCols, o.col + e % kTileCols};
}

// Transcript word folded at step s (the s-th 128-column slice, from 0).
QIV_HD int fold_word_index(int step) { return step % kTranscriptWords; }

QIV_HD std::uint32_t rotl13(std::uint32_t v) { return (v << 13) | (v >> 19); }

QIV_HD std::uint32_t fold_word(std::uint32_t word, std::uint32_t x) { return rotl13(word) ^ x; }

// XOR of the 32-bit patterns of the 32 entries of tile t of C.
QIV_HD std::uint32_t tile_xor(const std::int32_t* c, int t) {
  std::uint32_t x = 0;
  for (int e = 0; e < kTileEntries; ++e) {
    const Coord p = tile_entry(t, e);
    x ^= static_cast<std::uint32_t>(c[c_index(p.row, p.col)]);
  }
  return x;
}

// One fold of transcript t after step `step`: what one fold_transcripts thread does.
QIV_HD void fold_transcript(const std::int32_t* c, std::uint32_t* transcripts, int t, int step) {
  std::uint32_t& w = transcripts[t * kTranscriptWords + fold_word_index(step)];
  w = fold_word(w, tile_xor(c, t));
}

}  // namespace qiv_cuda
