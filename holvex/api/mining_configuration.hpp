// The parameters a miner commits to before mining a job: MiningConfiguration
// with its multiply-accumulate type (MMAType) and optional mixture-of-experts
// part (MoEConfig), and their 52-byte form (integers little-endian):
//
//   0..4  common_dim u32 | 4..6 rank u16 | 6..8 mma_type u16 (always 0)
//   8..14 rows_pattern   | 14..20 cols_pattern (pattern bytes)
//   20..22 e u16 | 22..24 top_k u16 (both 0 without moe) | 24..52 zero
//
// e doubles as the mode discriminant: e = 0 is a standard job, e > 0 a
// grouped (mixture-of-experts) job. The records are plain values with no
// invariant of their own; bounds are applied where a job is checked or mined.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "holvex/api/periodic_pattern.hpp"
#include "platform/error.hpp"

namespace holvex::api::proof {

// Element arithmetic of the product; one type exists.
enum class MMAType : std::uint16_t {
    Int7xInt7ToInt32 = 0,
};

// The tensor element type name of an MMA type: "int8".
std::string_view tensor_dtype(MMAType type);

struct MoEConfig {
    std::uint16_t e = 0;      // number of experts
    std::uint16_t top_k = 0;  // experts each row is routed to

    friend bool operator==(const MoEConfig&, const MoEConfig&) = default;
};

struct MiningConfiguration {
    static constexpr std::size_t SERIALIZED_SIZE = 52;

    std::uint32_t common_dim = 0;  // k, the inner dimension of A (m x k) times B (k x n)
    std::uint16_t rank = 0;        // width of the folded slices of k and rank of the noise
    MMAType mma_type = MMAType::Int7xInt7ToInt32;
    PeriodicPattern rows_pattern;  // rows of A in one hash tile
    PeriodicPattern cols_pattern;  // columns of B in one hash tile
    std::optional<MoEConfig> moe;  // present for a grouped (mixture-of-experts) job

    // h: size of rows_pattern (32-bit product of its lengths).
    std::uint32_t hash_tile_h() const { return rows_pattern.size(); }
    // w: size of cols_pattern.
    std::uint32_t hash_tile_w() const { return cols_pattern.size(); }
    // common_dim - common_dim mod rank: the part covered by whole rank slices.
    // A rank of 0 has no whole slices and gives 0.
    std::uint32_t rounded_common_dim() const { return rank == 0 ? 0 : common_dim - common_dim % rank; }

    // The 52 bytes; no field is checked.
    std::array<std::uint8_t, SERIALIZED_SIZE> to_bytes() const;
    static platform::Result<MiningConfiguration> from_bytes(std::span<const std::uint8_t> bytes);

    friend bool operator==(const MiningConfiguration&, const MiningConfiguration&) = default;
};

}  // namespace holvex::api::proof
