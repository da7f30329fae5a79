// Statements shared by the tests: a dense and a mixture-of-experts statement
// that decode, re-encode and pass every sanity rule.
#pragma once

#include <numeric>
#include <vector>

#include "holvex/api/public_params.hpp"

namespace holvex::api::proof::testing_fixtures {

inline IncompleteBlockHeader sample_header() {
    IncompleteBlockHeader h;
    h.version = 1;
    std::iota(h.prev_block.begin(), h.prev_block.end(), std::uint8_t{0});
    std::iota(h.merkle_root.begin(), h.merkle_root.end(), std::uint8_t{0xa0});
    h.timestamp = 1700000000;
    h.nbits = 0x207fffff;
    return h;
}

// k = 4096, rank 128, rows: stride 1 length 8 (h = 8), cols: stride 1 length 4
// (w = 4); m = 256, n = 128, tile at rows 16.., columns 4...
inline PublicProofParams dense_params() {
    PublicProofParams p;
    p.header = sample_header();
    p.mining_config.common_dim = 4096;
    p.mining_config.rank = 128;
    p.mining_config.rows_pattern = *PeriodicPattern::from_bytes(std::vector<std::uint8_t>{0, 7, 0, 0, 0, 0});
    p.mining_config.cols_pattern = *PeriodicPattern::from_bytes(std::vector<std::uint8_t>{0, 3, 0, 0, 0, 0});
    for (std::size_t i = 0; i < 32; ++i) {
        p.hash_a[i] = static_cast<std::uint8_t>(0x11 * (i % 7));
        p.hash_b[i] = static_cast<std::uint8_t>(0xff - i);
        p.hash_jackpot[i] = static_cast<std::uint8_t>(i * 3);
    }
    p.m = 256;
    p.n = 128;
    p.t_rows = 16;
    p.t_cols = 4;
    return p;
}

// The dense statement as a grouped job: e = 4, top_k = 2 (512 routing
// entries), expert 1 owns entries [100, 230); eight outer indices.
inline PublicProofParams moe_params() {
    PublicProofParams p = dense_params();
    p.mining_config.moe = MoEConfig{4, 2};
    MoEParams tail;
    tail.expert_idx = 1;
    tail.routing_offsets = {100, 230, 380, 512};
    for (std::size_t i = 0; i < 32; ++i) tail.hash_routing[i] = static_cast<std::uint8_t>(0x5a ^ i);
    tail.outer_indices = {3, 10, 20, 40, 41, 90, 200, 255};
    p.moe = tail;
    return p;
}

}  // namespace holvex::api::proof::testing_fixtures
