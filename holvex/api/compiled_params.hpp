// CompiledPublicParams: a statement expanded for proving, verifying and trace
// generation. Rebuilt from the statement whenever needed
// (PublicProofParams::compile) and never changed afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "lumra_blake3/digest.hpp"

namespace holvex::api::proof_utils {

// The tile's routing entries of a mixture-of-experts statement: the tile's
// positions among the expert's tokens (rows pattern listed plus t_rows) and
// the routing base, the index of the expert's first entry in the flat
// routing array.
struct MoeHotspots {
    std::vector<std::uint32_t> inner_rows;
    std::uint32_t routing_base = 0;
    friend bool operator==(const MoeHotspots&, const MoeHotspots&) = default;
};

struct CompiledPublicParams {
    // The compressions of the statement's commitments with their external
    // message and CV locations.
    circuit::chip::blake3::program::BlakeProgram program;
    lumra_blake3::hasher::Digest job_key{};
    // Global rows of A in the tile: rows pattern plus t_rows (dense) or the
    // outer indices (mixture of experts).
    std::vector<std::size_t> a_rows;
    // Global rows of B^T in the tile (PublicProofParams::b_cols_indices).
    std::vector<std::size_t> b_cols;
    std::optional<MoeHotspots> moe_hotspots;  // mixture-of-experts statements only
    std::size_t k = 0;                        // common dimension
    std::size_t h = 0;                        // size of the rows pattern
    std::size_t w = 0;                        // size of the columns pattern
    std::size_t rank = 0;
    // The commitment hashes (hash1, hash2); hash2 keys the jackpot hash.
    std::pair<lumra_blake3::hasher::Digest, lumra_blake3::hasher::Digest> seeds{};
};

}  // namespace holvex::api::proof_utils
