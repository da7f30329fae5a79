// The version-1 row program: what every trace row does, from the compiled
// public parameters alone. BLAKE3 compressions from row 0 (eight rows each),
// the jackpot-hash compression on the last eight used rows, the matmul steps
// and fold segments of every output block of the tile from row 0, padding to
// a power of two of at least 8192 rows.
//
// The used-row count must equal max(8I + 8, (h/2) c (w/2) (k/rank)) with c =
// rank/16 for rank >= 96 and 5 otherwise: the verifier's degree bits depend
// on that count. A job whose fold segments need extra rotate rows beyond the
// slice length (33 or more slices, two or more output blocks, rank below 96)
// is therefore refused with a length-mismatch error even though its tile is
// valid, unless the BLAKE3 rows outnumber both counts.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "holvex/circuit/chip/matmul/logic.hpp"
#include "holvex/v1/api/compiled_params.hpp"
#include "holvex/v1/circuit/chip/blake3/logic.hpp"
#include "holvex/v1/circuit/chip/jackpot/logic.hpp"
#include "platform/error.hpp"

namespace holvex::v1::circuit::lumra_program {

inline constexpr std::uint64_t TILE_D = 16;
inline constexpr std::uint64_t TILE_H = 2;
inline constexpr std::uint64_t MIN_ROWS = 8192;

// The matmul step of a row. The current version's record: `lhs` is the A side
// (a_strip, a_offset, a_matrix), `rhs` the B side; `reset` restarts the
// accumulators.
using MatmulLogic = holvex::circuit::chip::matmul::logic::MatmulLogic;
using JackpotLogic = chip::jackpot::JackpotLogic;
using BlakeRoundLogic = chip::blake3::logic::BlakeRoundLogic;

struct RowLogic {
    BlakeRoundLogic blake;
    JackpotLogic jackpot;
    MatmulLogic matmul;
    friend bool operator==(const RowLogic&, const RowLogic&) = default;
};

// 8 records per instruction. Errors: "Parent instruction should use cv_key",
// "Blake program must output hash of A and B".
platform::Result<std::vector<BlakeRoundLogic>> structure_commitment_hash_in_stark(
    std::span<const chip::blake3::program::BlakeInstruction> instructions);

// The keyed compression of the 64-byte jackpot transcript (flags 27).
std::vector<BlakeRoundLogic> structure_jackpot_blake();

// The matmul steps and fold segments (lists of equal length). Errors: "k must
// be a multiple of TILE_D", "h must be a multiple of TILE_H", "w must be a
// multiple of TILE_H", "h * w must be at most 256". rank 0 is an internal
// failure.
platform::Result<std::pair<std::vector<MatmulLogic>, std::vector<JackpotLogic>>> structure_matmul_in_stark(
    const api::proof_utils::CompiledPublicParams& params);

// max(8I + 8, (h/2) c (w/2) (k/rank)); rank 0 is an internal failure.
std::uint64_t expected_used_rows(const api::proof_utils::CompiledPublicParams& params);

// The whole program: one record per trace row. Errors of the three parts,
// and "structure_proof length {} does not match expected num rows {}".
platform::Result<std::vector<RowLogic>> structure_proof(const api::proof_utils::CompiledPublicParams& params);

}  // namespace holvex::v1::circuit::lumra_program
