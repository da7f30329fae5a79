// The version-1 noise of a tile: exactly the current version's low-rank
// noise (unsalted seeds), computed for the tile's hot rows only.
//
// E_A = U_A P_A and E_B = U_B P_B: uniform rows of `rank` values in -32..31
// from a keyed BLAKE3 stream ("A_tensor" under d2, "B_tensor" under d1)
// spread over k positions by a sparse permutation with one +1 and one -1 per
// column; every value lies in -63..63. rank must be a power of two (the
// sanity check guarantees it for a statement); otherwise the generator stops
// with an internal failure.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "holvex/circuit/lumra_noise.hpp"
#include "holvex/v1/api/compiled_params.hpp"

namespace holvex::v1::circuit::lumra_noise {

// Rows of a tile: `a` holds one row per hot A row, `bt` one per hot B^T row,
// in list order (`routing` stays empty in version 1).
using holvex::circuit::lumra_noise::MMSlice;
using holvex::circuit::lumra_noise::generate_permutation_matrix;
using holvex::circuit::lumra_noise::matvec_sparse_perm;
using holvex::circuit::lumra_noise::PermPair;

// The noise rows for the given A rows and B^T rows, seeded by the 64 seed
// bytes d1 || d2; rows of k values, in list order. The permutation blocks
// and the rows are computed on the worker pool.
MMSlice compute_noise_for_indices(std::uint64_t k, std::uint64_t rank, std::span<const std::uint8_t, 64> seeds,
                                  std::span<const std::uint64_t> rows, std::span<const std::uint64_t> cols);

// compute_noise_for_indices(k, rank, noise_seeds, hot_rows, hot_cols).
MMSlice compute_noise(const api::proof_utils::CompiledPublicParams& compiled);

}  // namespace holvex::v1::circuit::lumra_noise
