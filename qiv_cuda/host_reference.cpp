// Host form of the kernel sequence; see host_reference.hpp.
#include "qiv_cuda/host_reference.hpp"

#include <algorithm>
#include <cstddef>

#include "qiv_cuda/kernel_math.hpp"

namespace qiv_cuda {

// Covers every C entry exactly once, in device order: each of the 64 warps owns a 16 x 16 region
// split into two n8 halves, and 32 lanes times 4 fragment elements fill each 16 x 8 half.
void partial_gemm_host(const std::int8_t* A, const std::int8_t* B, std::int32_t* C, int K, int k0) {
  for (int warp = 0; warp < kGemmWarps; ++warp) {
    const Coord region = warp_region(warp);
    for (int lane = 0; lane < kWarpSize; ++lane) {
      for (int h = 0; h < kHalvesPerWarp; ++h) {
        for (int e = 0; e < 4; ++e) {
          const Coord p = c_fragment_coord(lane, e);
          const int row = region.row + p.row;
          const int col = region.col + h * kMmaN + p.col;
          std::int32_t& c = C[c_index(row, col)];
          // Row i of A and row j of B start at i * K and j * K; mac_slice adds the 128 products of
          // columns k0..k0 + 127 to the running sum.
          c = mac_slice(c, A + static_cast<std::ptrdiff_t>(row) * K, B + static_cast<std::ptrdiff_t>(col) * K, k0);
        }
      }
    }
  }
}

void fold_transcripts_host(const std::int32_t* C, std::uint32_t* T, int step) {
  for (int t = 0; t < kTranscripts; ++t) fold_transcript(C, T, t, step);
}

void compute_host(std::span<const std::int8_t> A, std::span<const std::int8_t> B, int K, std::span<std::int32_t> C,
                  std::span<std::uint32_t> T) {
  std::fill(C.begin(), C.end(), 0);
  std::fill(T.begin(), T.end(), 0u);
  // Each slice is added to C before its fold, so step s folds sums over the first (s + 1) * 128
  // columns into transcript word s % 16.
  for (int k0 = 0; k0 < K; k0 += kSliceWidth) {
    partial_gemm_host(A.data(), B.data(), C.data(), K, k0);
    fold_transcripts_host(C.data(), T.data(), k0 / kSliceWidth);
  }
}

}  // namespace qiv_cuda
