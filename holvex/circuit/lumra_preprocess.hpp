// The mining STARK's preprocessed columns (11 packed control word, 45
// routing word, 67 packed noise, 95 import address or packed tweak, 1193
// matmul address word), computed from the public statement alone so that the
// verifier recomputes exactly what the prover copied into its trace; and the
// readers of message blocks of opened rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "holvex/api/compiled_params.hpp"
#include "holvex/circuit/lumra_program.hpp"
#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"

#include "holvex/circuit/chip/blake3/program.hpp"
#include "holvex/circuit/lumra_noise.hpp"

namespace holvex::circuit::lumra_preprocess {

inline constexpr std::array<std::size_t, 5> PREPROCESSED_INDICES = {11, 45, 67, 95, 1193};

struct PreprocessedColumn {
    std::size_t index = 0;
    std::vector<trovek::field::GoldilocksField> values;  // one per row
};

struct Preprocessed {
    // In the order of PREPROCESSED_INDICES.
    std::vector<PreprocessedColumn> columns;
    // The tile's noise rows (A rows, then B^T rows), reused by the matmul filler.
    lumra_noise::MMSlice noise;
};

// Without `rows` the row program is built here (its error returned
// unchanged). Errors: a routing row in a statement without mixture-of-experts
// data ("RoutingData requires MoE params") or without hot blocks
// ("RoutingData requires MoE hotspots"), and descriptors that reach outside
// the hot-block list, the noise rows or a noise row (these are statement
// values: an error value, not a stop, since this runs under the proof cache
// lock).
platform::Result<Preprocessed> generate_preprocessed(const api::proof_utils::CompiledPublicParams& compiled,
                                                     const std::vector<lumra_program::RowLogic>* rows = nullptr);

// The matrix word id of 8 bytes of strip `strip` at byte `offset`
// (bt: B^T), with W words per strip and h strips of A.
std::uint64_t matrix_word_id(std::uint64_t strip, std::uint64_t offset, bool bt, std::uint64_t words_per_strip,
                             std::uint64_t h);

// The 64-byte message block made of eight 8-byte strip pieces, in order:
// bytes [offset, offset + 8) of strip `strip` of s_a (matrix 0) or s_b
// (matrix 1). A strip or byte range outside the strips, or another matrix
// value, is an internal failure (platform::Panic).
chip::blake3::program::Block read_blake_msg_from_matrix(
    const chip::blake3::program::ProgramWitness& strips,
    std::span<const chip::blake3::program::StripPiece, 8> pieces);

// The little-endian 64-bit value of bytes [offset, offset + 8) of routing
// strip n (the third list of the strips). Out of range is an internal failure.
std::uint64_t read_routing_dword(const lumra_noise::MMSlice& strips, std::size_t n, std::size_t offset);

}  // namespace holvex::circuit::lumra_preprocess
