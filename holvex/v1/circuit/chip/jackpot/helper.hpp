// The native version-1 jackpot transcript: the fold of the hot tile's noisy
// running products, the value that plain-proof verification hashes. Same
// logic as the current version's transcript (shared).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "holvex/circuit/tile_fold.hpp"
#include "holvex/v1/api/compiled_params.hpp"
#include "holvex/v1/circuit/lumra_noise.hpp"

namespace holvex::v1::circuit::chip::jackpot::helper {

// For slices s = 1 .. floor(k / rank): acc[i][j] += sum over the slice of
// (a_i[t] + e_a,i[t]) (b_j[t] + e_b,j[t]) (sums of signed bytes in 32 bits,
// wrapping products and sums), then J[(s - 1) & 15] = rotl(J, 13) xor the
// XOR of all h x w accumulators. Reads k, h, w and rank of `compiled`.
// Internal failures (platform::Panic): rank 0, fewer than h A strips or w B
// strips (or noise rows), a strip or noise row shorter than the folded part.
holvex::circuit::tile_fold::Transcript compute_jackpot(const api::proof_utils::CompiledPublicParams& compiled,
                                                       std::span<const std::vector<std::uint8_t>> a_strips,
                                                       std::span<const std::vector<std::uint8_t>> b_strips,
                                                       const lumra_noise::MMSlice& noise);

}  // namespace holvex::v1::circuit::chip::jackpot::helper
