// The recursion parameters of a proof of versions 2 and 3 (STARK degree and
// the rate and proof-of-work bits of the three proof stages), their defaults
// and the check of a job against what the verifier circuits support.
//
// The trace size of a job (degree_bits) follows from its compiled statement
// alone: the BLAKE3 instruction rows and the matmul/jackpot rows of the hash
// tile, whichever is longer, rounded up to a power of two of at least 2^13.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/error.hpp"

namespace holvex::api::proof_utils {
struct CompiledPublicParams;
}  // namespace holvex::api::proof_utils

namespace holvex::circuit::lumra_program {

// Rows of the job's row program before rounding: max(8n + 8, c·f·m + e·(m − 1))
// with n BLAKE3 instructions, f = k / rank chunks, c rows per chunk, m 2 x 2
// blocks and e extra jackpot rows. Throws platform::Panic for rank 0.
std::uint64_t row_estimate(std::size_t instructions, std::size_t k, std::size_t rank, std::size_t h, std::size_t w);

// log2 of max(next power of two of the row estimate, 8192). A rank of zero
// is an error value: this runs under the proof cache lock.
platform::Result<std::size_t> degree_bits(const api::proof_utils::CompiledPublicParams& compiled);

}  // namespace holvex::circuit::lumra_program

namespace holvex::circuit::lumra_circuit {

struct LumraCircuitParams {
    std::size_t stark_degree_bits = 0;
    std::size_t pow_bits_0 = 18;
    std::size_t pow_bits_1 = 18;
    std::size_t pow_bits_2 = 22;
    std::size_t rate_bits_0 = 2;
    std::size_t rate_bits_1 = 3;
    std::size_t rate_bits_2 = 7;

    // The prover's and the plain check's parameters for a STARK degree:
    // proof-of-work 18, 18, 22; rate 2 below 15 degree bits (else 1), 3, 7.
    static LumraCircuitParams defaults(std::size_t stark_degree_bits);

    // Admissible stage pairs, the row estimate's RAM-lookup limit, and the
    // degree limits of the verifier circuits; the first failure is returned.
    platform::Status sanity_check(const api::proof_utils::CompiledPublicParams& compiled) const;

    friend bool operator==(const LumraCircuitParams&, const LumraCircuitParams&) = default;
};

}  // namespace holvex::circuit::lumra_circuit
