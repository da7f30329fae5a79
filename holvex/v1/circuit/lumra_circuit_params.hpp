// The recursion parameters of a version-1 proof (STARK degree and the rate
// and proof-of-work bits of the three proof stages), the prover's choice of
// them, and the check of a job against what the version-1 verifier circuits
// support.
//
// The STARK degree of a job follows from its compiled statement alone: the
// used rows of the row program (eight per BLAKE3 compression plus eight for
// the jackpot hash, against the matrix-product rows) rounded up to a power of
// two of at least 2^13. The version-1 row estimate has no extra jackpot-row
// term and a wider RAM-lookup limit (2^27 - 1) than the later versions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "holvex/api/public_params.hpp"
#include "holvex/v1/api/compiled_params.hpp"
#include "platform/error.hpp"

namespace holvex::v1::circuit::lumra_circuit {

// The largest row estimate whose row addresses fit the RAM lookups.
inline constexpr std::uint64_t MAX_RAM_ROWS = 0x7ffffff;
// The verifier circuits are built for at most this many STARK degree bits,
// and for at most MAX_RATE_EXPANDED_BITS once the stage-0 rate is added.
inline constexpr std::size_t MAX_STARK_DEGREE_BITS = 19;
inline constexpr std::size_t MAX_RATE_EXPANDED_BITS = 20;

// max(8n + 8, (h / 2) c (w / 2) (k / rank)), c = rank / 16 for rank >= 96
// and 5 below. The rank must not be zero (an internal failure otherwise).
std::uint64_t row_estimate(const api::proof_utils::CompiledPublicParams& compiled);

// log2 of max(the row estimate rounded up to a power of two, 8192). A rank
// of zero is an error value: caller input reaches this under a cache lock.
platform::Result<std::size_t> stark_degree_bits(const api::proof_utils::CompiledPublicParams& compiled);

struct LumraCircuitParams {
    std::size_t stark_degree_bits = 0;
    std::size_t pow_bits_0 = 18;
    std::size_t pow_bits_1 = 18;
    std::size_t pow_bits_2 = 22;
    std::size_t rate_bits_0 = 2;
    std::size_t rate_bits_1 = 3;
    std::size_t rate_bits_2 = 7;

    // The prover's parameters for a STARK degree: proof-of-work 18, 18, 22;
    // rate 2 below 15 degree bits (else 1), 3, 7.
    static LumraCircuitParams for_prover(std::size_t stark_degree_bits);
    // The verifier's: the degree from the statement, the stage numbers from
    // the proof's six stage bytes (pow_bits_0..2, rate_bits_0..2).
    static LumraCircuitParams from_stage_bytes(std::size_t stark_degree_bits, const holvex::api::proof::StageBytes& stages);

    // In order, the first failure returned: each stage's (rate, pow) pair
    // ("Stage {}: (rate_bits, pow_bits) must be one of {:?}, got ({}, {})"),
    // the row estimate ("Too many rows for RAM lookup"), the degree bits and
    // the rate-expanded degree bits. A rank of zero fails as too many rows
    // (the statement checks exclude it before this runs).
    platform::Status sanity_check(const api::proof_utils::CompiledPublicParams& compiled) const;

    friend bool operator==(const LumraCircuitParams&, const LumraCircuitParams&) = default;
};

}  // namespace holvex::v1::circuit::lumra_circuit
