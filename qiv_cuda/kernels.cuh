// The two GPU kernels of one qiv_cuda_compute step.
//
// partial_gemm adds one 128-column slice of the int8 product A * B^T into the
// 128 x 128 int32 accumulator C with the tensor cores (mma.m16n8k32, s8 x s8
// -> s32), reading the operand fragments straight from device memory.
// fold_transcripts then folds the XOR of every 4 x 8 hash tile of C into its
// transcript. All index arithmetic lives in kernel_math.hpp, shared with the
// host reference that the tests check against an independent fold.
#pragma once

#include <cstdint>

#include "qiv_cuda/kernel_math.hpp"

namespace qiv_cuda {

// d = a * b + c for one m16n8k32 tile, operands in the register layout of
// kernel_math.hpp. Needs compute capability 8.0 or later.
__device__ __forceinline__ void mma_s8_m16n8k32(std::int32_t (&d)[4], const std::uint32_t (&a)[4],
                                                const std::uint32_t (&b)[2]) {
  asm volatile(
      "mma.sync.aligned.m16n8k32.row.col.s32.s8.s8.s32 "
      "{%0, %1, %2, %3}, {%4, %5, %6, %7}, {%8, %9}, {%0, %1, %2, %3};\n"
      : "+r"(d[0]), "+r"(d[1]), "+r"(d[2]), "+r"(d[3])
      : "r"(a[0]), "r"(a[1]), "r"(a[2]), "r"(a[3]), "r"(b[0]), "r"(b[1]));
}

// Launched with kGemmBlocks x kGemmThreads: 64 warps, each owning a 16 x 16
// region of C. C(i, j) += sum over t in [k0, k0 + 128) of A(i, t) * B(j, t).
__global__ void partial_gemm(const std::int8_t* A, const std::int8_t* B, std::int32_t* C, int K, int k0) {
  const int warp = static_cast<int>((blockIdx.x * blockDim.x + threadIdx.x) / kWarpSize);
  const int lane = static_cast<int>(threadIdx.x % kWarpSize);
  const Coord region = warp_region(warp);

  std::int32_t acc[kHalvesPerWarp][4];
#pragma unroll
  for (int h = 0; h < kHalvesPerWarp; ++h) {
#pragma unroll
    for (int e = 0; e < 4; ++e) {
      const Coord p = c_fragment_coord(lane, e);
      acc[h][e] = C[c_index(region.row + p.row, region.col + h * kMmaN + p.col)];
    }
  }

#pragma unroll
  for (int s = 0; s < kKStepsPerSlice; ++s) {
    const int k = k0 + s * kMmaK;
    std::uint32_t a[4];
#pragma unroll
    for (int r = 0; r < 4; ++r) a[r] = load_a_fragment(A, K, region.row, k, lane, r);
#pragma unroll
    for (int h = 0; h < kHalvesPerWarp; ++h) {
      std::uint32_t b[2];
#pragma unroll
      for (int r = 0; r < 2; ++r) b[r] = load_b_fragment(B, K, region.col + h * kMmaN, k, lane, r);
      mma_s8_m16n8k32(acc[h], a, b);
    }
  }

#pragma unroll
  for (int h = 0; h < kHalvesPerWarp; ++h) {
#pragma unroll
    for (int e = 0; e < 4; ++e) {
      const Coord p = c_fragment_coord(lane, e);
      C[c_index(region.row + p.row, region.col + h * kMmaN + p.col)] = acc[h][e];
    }
  }
}

// Launched with kFoldBlocks x kFoldThreads: one thread per transcript.
__global__ void fold_transcripts(const std::int32_t* C, std::uint32_t* T, int step) {
  const int t = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  if (t < kTranscripts) fold_transcript(C, T, t, step);
}

}  // namespace qiv_cuda
