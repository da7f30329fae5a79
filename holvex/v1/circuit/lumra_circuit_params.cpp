// Version-1 recursion parameters and the STARK degree of a job.
#include "holvex/v1/circuit/lumra_circuit_params.hpp"

#include <algorithm>
#include <bit>

#include "holvex/v1/circuit/lumra_program.hpp"

namespace holvex::v1::circuit::lumra_circuit {

std::uint64_t row_estimate(const api::proof_utils::CompiledPublicParams& compiled) {
    // The row program refuses any layout whose used rows differ from this
    // count, so the estimate is exactly the used-row count of a provable job.
    return lumra_program::expected_used_rows(compiled);
}

platform::Result<std::size_t> stark_degree_bits(const api::proof_utils::CompiledPublicParams& compiled) {
    if (compiled.rank == 0) return platform::fail("rank must not be zero");
    const std::uint64_t rows = std::max<std::uint64_t>(std::bit_ceil(row_estimate(compiled)), lumra_program::MIN_ROWS);
    return static_cast<std::size_t>(std::countr_zero(rows));
}

LumraCircuitParams LumraCircuitParams::for_prover(std::size_t stark_degree_bits) {
    LumraCircuitParams p;
    p.stark_degree_bits = stark_degree_bits;
    p.rate_bits_0 = stark_degree_bits < 15 ? 2 : 1;
    return p;
}

LumraCircuitParams LumraCircuitParams::from_stage_bytes(std::size_t stark_degree_bits,
                                                        const holvex::api::proof::StageBytes& stages) {
    return {stark_degree_bits, stages[0], stages[1], stages[2], stages[3], stages[4], stages[5]};
}

platform::Status LumraCircuitParams::sanity_check(const api::proof_utils::CompiledPublicParams& compiled) const {
    struct Stage {
        std::size_t rate, pow;
        const char* allowed;
        bool ok;
    };
    const Stage stages[] = {
        {rate_bits_0, pow_bits_0, "[(1, 18), (2, 18)]", (rate_bits_0 == 1 || rate_bits_0 == 2) && pow_bits_0 == 18},
        {rate_bits_1, pow_bits_1, "[(3, 18)]", rate_bits_1 == 3 && pow_bits_1 == 18},
        {rate_bits_2, pow_bits_2, "[(7, 22)]", rate_bits_2 == 7 && pow_bits_2 == 22},
    };
    for (std::size_t s = 0; s < std::size(stages); ++s) {
        if (!stages[s].ok) {
            return platform::failf("Stage {}: (rate_bits, pow_bits) must be one of {}, got ({}, {})", s,
                                   stages[s].allowed, stages[s].rate, stages[s].pow);
        }
    }
    if (compiled.rank == 0 || row_estimate(compiled) > MAX_RAM_ROWS) return platform::fail("Too many rows for RAM lookup");
    if (stark_degree_bits > MAX_STARK_DEGREE_BITS) {
        return platform::failf("Verifier supports stark degree bits <= 19, got {}", stark_degree_bits);
    }
    // Both terms are small here: the degree is at most 19 and the rate was
    // checked against its admissible pairs.
    if (stark_degree_bits + rate_bits_0 > MAX_RATE_EXPANDED_BITS) {
        return platform::failf("Verifier supports rate-expanded stark degree bits <= 20, got {}",
                               stark_degree_bits + rate_bits_0);
    }
    return {};
}

}  // namespace holvex::v1::circuit::lumra_circuit
