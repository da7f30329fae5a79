// The row program of the mining STARK: what every chip does on every trace
// row. Built from a compiled statement alone, so prover and verifier derive
// the same list: first the BLAKE3 compressions of the commitments, beside them
// the hot tile's matrix product with its transcript fold, then the keyed
// compression of the jackpot hash, then padding to a power of two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "holvex/api/compiled_params.hpp"
#include "holvex/circuit/chip/blake3/logic.hpp"
#include "holvex/circuit/chip/jackpot/logic.hpp"
#include "holvex/circuit/chip/matmul/logic.hpp"
#include "holvex/circuit/lumra_circuit_params.hpp"
#include "platform/error.hpp"

namespace holvex::circuit::lumra_program {

using chip::blake3::logic::BlakeRoundLogic;
using chip::jackpot::logic::JackpotLogic;
using chip::matmul::logic::MatmulLogic;

inline constexpr std::size_t TILE_D = 16;
inline constexpr std::size_t TILE_H = 2;
inline constexpr std::size_t MAX_TILE_CELLS = 256;
inline constexpr std::size_t ROWS_PER_COMPRESSION = 8;
inline constexpr std::size_t MIN_DEGREE_BITS = 13;

struct RowLogic {
    BlakeRoundLogic blake;
    JackpotLogic jackpot;
    MatmulLogic matmul;
    friend bool operator==(const RowLogic&, const RowLogic&) = default;
};

// The eight records of the keyed compression of the 64-byte jackpot
// transcript under the second commitment seed.
std::array<BlakeRoundLogic, 8> structure_jackpot_blake();

// The matmul and jackpot lists of the hot tile, aligned row by row.
struct TileRows {
    std::vector<MatmulLogic> matmul;
    std::vector<JackpotLogic> jackpot;
};
// Errors: a k that is not a multiple of 16, an odd h or w, more than 256
// cells, a rank of zero.
platform::Result<TileRows> structure_matmul_in_stark(std::size_t k, std::size_t h, std::size_t w, std::size_t rank);

// The 8n records of the commitment compressions. Error: a first instruction
// not keyed with the job key.
platform::Result<std::vector<BlakeRoundLogic>> structure_commitment_hash_in_stark(
    const api::proof_utils::CompiledPublicParams& compiled);

// Program length L: rows used before padding (same inputs as degree_bits).
// Error: a rank of zero.
platform::Result<std::size_t> program_length(const api::proof_utils::CompiledPublicParams& compiled);


// One record per trace row. Errors carry the program and tile messages, or
// "structure_proof length {} does not match expected num rows {}".
platform::Result<std::vector<RowLogic>> structure_proof(const api::proof_utils::CompiledPublicParams& compiled);

}  // namespace holvex::circuit::lumra_program
