// The four preprocessed columns of the version-1 trace (11 packed control
// word, 61 noise of the row's matrix piece, 89 chaining-value address or
// packed tweak, 1187 matmul address word), from the public parameters and
// the row program alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "holvex/v1/circuit/lumra_noise.hpp"
#include "holvex/v1/circuit/lumra_program.hpp"
#include "platform/error.hpp"

namespace holvex::v1::circuit::lumra_preprocess {

// (column index, one value per row), in the order 11, 61, 89, 1187.
using PreprocessedColumns = std::vector<std::pair<std::size_t, std::vector<std::uint64_t>>>;

// The packed word 2^62 of a row that starts no compression on the row before.
inline constexpr std::uint64_t NO_TWEAK_WORD = std::uint64_t{1} << 62;

// The RAM address of the 8-byte piece at `offset` of strip `strip` (B^T
// strips when `matrix` is odd), with D = rounded_common_dim / 8: strips pair
// up (2q, 2q + 1) with interleaved pieces.
std::uint64_t matrix_address(std::uint64_t strip, std::uint64_t offset, std::uint8_t matrix, std::uint64_t d,
                             std::uint64_t h);

// The packed parameter word of a compression's tweak: counter, flags above
// bit 48, block length above bit 56.
std::uint64_t packed_tweak(const chip::blake3::logic::Blake3Tweak& tweak);

// The control word of a row (flags of its three parts, id above bit 29).
std::uint64_t control_word(const lumra_program::RowLogic& row, std::uint64_t id);

// With `rows` absent the row program is built here; its error is returned
// unchanged. Internal failures: a selector value of 36 or more, a noise
// window beyond the noise rows.
platform::Result<std::pair<PreprocessedColumns, lumra_noise::MMSlice>> generate_preprocessed(
    const api::proof_utils::CompiledPublicParams& params,
    std::optional<std::span<const lumra_program::RowLogic>> rows = std::nullopt);

}  // namespace holvex::v1::circuit::lumra_preprocess
