// ZKProof: the proof half of a zero-knowledge proof as it leaves and
// re-enters the system. Its byte form (the `proof_data` of a proof) is
//
//   0 pow_bits_0 | 1 pow_bits_1 | 2 pow_bits_2 | 3 rate_bits_0 | 4 rate_bits_1
//   | 5 rate_bits_2 | 6..14 zeta c0 u64 LE | 14..22 zeta c1 u64 LE | 22.. proof
//
// The first 22 bytes are the header; the compact proof bytes follow
// unchanged. Decoding checks only the public data and the header length; the
// stage parameters, zeta and the proof are examined by the verifier.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "holvex/api/public_params.hpp"
#include "platform/error.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace holvex::api::proof {

struct ZKProof {
    static constexpr std::size_t HEADER_SIZE = 22;

    std::uint8_t pow_bits_0 = 0;  // proof-of-work bits of the mining STARK
    std::uint8_t pow_bits_1 = 0;  // ... of recursion circuit 1
    std::uint8_t pow_bits_2 = 0;  // ... of recursion circuit 2
    std::uint8_t rate_bits_0 = 0;
    std::uint8_t rate_bits_1 = 0;
    std::uint8_t rate_bits_2 = 0;
    // The STARK's challenge point as stored: two u64 little-endian, c0 first.
    std::array<std::uint8_t, 16> zeta_bytes{};
    std::vector<std::uint8_t> proof;  // compact proof of recursion circuit 2

    // The six stage bytes in wire order.
    StageBytes stage_bytes() const { return {pow_bits_0, pow_bits_1, pow_bits_2, rate_bits_0, rate_bits_1, rate_bits_2}; }

    // The stored challenge point as an extension element (c0 from bytes 0..8,
    // c1 from bytes 8..16); a word of p or more fails with "IoError", the
    // proof reader's error text. A zero c1 is accepted here and rejected by
    // the verifier.
    platform::Result<trovek::field::QuadraticExtension> zeta() const;

    // The header followed by the proof bytes; no checks.
    std::vector<std::uint8_t> to_bytes() const;

    // The proof data alone: the 22-byte header, then the proof bytes; fails
    // with "proof_data too short: ..." below 22 bytes.
    static platform::Result<ZKProof> from_proof_data(std::span<const std::uint8_t> proof_data);

    // Decodes the public data (its error first), then the proof data header.
    static platform::Result<std::pair<PublicProofParams, ZKProof>> deserialize(const IncompleteBlockHeader& header,
                                                                              bool salted,
                                                                              std::span<const std::uint8_t> public_data,
                                                                              std::span<const std::uint8_t> proof_data);

    friend bool operator==(const ZKProof&, const ZKProof&) = default;
};

}  // namespace holvex::api::proof
