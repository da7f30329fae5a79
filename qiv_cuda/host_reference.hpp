// Host form of the kernel sequence of one qiv_cuda_compute call.
//
// Runs the same shared arithmetic as the GPU kernels (kernel_math.hpp): the
// outputs of partial_gemm are visited through the warp tiling and the C
// fragment layout of the launch, each accumulated with the multiply-accumulate
// of one output, and fold_transcripts runs once per transcript thread. This is
// what the tests check on a machine without a GPU; it is also a slow but exact
// stand-in for the library's results.
#pragma once

#include <cstdint>
#include <span>

namespace qiv_cuda {

// One partial_gemm launch: C(i, j) += sum over t in [k0, k0 + 128) of A(i, t) * B(j, t).
// A and B hold 128 rows of K values; C holds 128 x 128 sums, row-major.
void partial_gemm_host(const std::int8_t* A, const std::int8_t* B, std::int32_t* C, int K, int k0);

// One fold_transcripts launch for step `step` (k0 / 128).
void fold_transcripts_host(const std::int32_t* C, std::uint32_t* T, int step);

// The whole sequence: clears C and T, then runs partial_gemm and
// fold_transcripts for k0 = 0, 128, ... < K. Preconditions: K is a positive
// multiple of 128, A and B hold 128 * K values, C 16384 and T 8192 words.
void compute_host(std::span<const std::int8_t> A, std::span<const std::int8_t> B, int K, std::span<std::int32_t> C,
                  std::span<std::uint32_t> T);

}  // namespace qiv_cuda
