// The native jackpot transcript of a statement's hash tile, recomputed from
// the opened strips and the tile's noise rows: the value that plain-proof
// verification hashes and compares with the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/circuit/lumra_noise.hpp"
#include "holvex/circuit/tile_fold.hpp"

namespace holvex::circuit::chip::jackpot::helper {

// The transcript fold of the tile whose row i is s_a[i] + noise.a[i] and
// whose column j is s_b[j] + noise.bt[j] (entries as signed bytes, sums in
// 32 bits), over floor(k / rank) chunks of `rank` positions.
// Throws platform::Panic when fewer than h A strips or w B strips are given,
// or a strip or noise row is shorter than the folded positions.
tile_fold::Transcript compute_jackpot(std::size_t k, std::size_t h, std::size_t w, std::size_t rank,
                                      std::span<const std::vector<std::uint8_t>> s_a,
                                      std::span<const std::vector<std::uint8_t>> s_b,
                                      const lumra_noise::MMSlice& noise);

}  // namespace holvex::circuit::chip::jackpot::helper
