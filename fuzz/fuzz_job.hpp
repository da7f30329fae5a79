// The job that the seed generator mines and the plain-proof targets verify
// against: with the same header and configuration, a seed proof verifies, so
// mutations start from inputs that reach the end of verification.
#pragma once

#include <cstdint>
#include <vector>

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/periodic_pattern.hpp"

namespace lumra_fuzz {

// Saturates every scaled target: any jackpot hash passes.
inline constexpr std::uint32_t kEasyNbits = 0x207fffff;

// The smallest shape that versions 1, 2 and 3 all accept: rank 128,
// k = 16 * rank, one 8 x 4 hash tile covering the whole 8 x 4 product.
inline constexpr std::size_t kM = 8, kN = 4, kK = 2048;

inline holvex::api::proof::IncompleteBlockHeader job_header() {
    holvex::api::proof::IncompleteBlockHeader h;
    h.version = 1;
    for (std::uint8_t i = 0; i < 32; ++i) {
        h.prev_block[i] = i;
        h.merkle_root[i] = static_cast<std::uint8_t>(32 + i);
    }
    h.timestamp = 1'700'000'000;
    h.nbits = kEasyNbits;
    return h;
}

inline holvex::api::proof::PeriodicPattern contiguous(std::uint32_t length) {
    std::vector<std::uint32_t> indices(length);
    for (std::uint32_t i = 0; i < length; ++i) indices[i] = i;
    return *holvex::api::proof::PeriodicPattern::from_list(indices);
}

inline holvex::api::proof::MiningConfiguration job_config() {
    holvex::api::proof::MiningConfiguration c;
    c.common_dim = kK;
    c.rank = 128;
    c.rows_pattern = contiguous(8);
    c.cols_pattern = contiguous(4);
    return c;
}

}  // namespace lumra_fuzz
