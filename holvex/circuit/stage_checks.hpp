// The checks of the recursion's stage parameters shared by the statement
// check (LumraCircuitParams::sanity_check, both proof versions) and circuit
// compilation: the admissible (rate_bits, pow_bits) pair of every stage and
// the STARK degrees the verifier circuits support. Any record with the seven
// fields stark_degree_bits, pow_bits_0..2, rate_bits_0..2 serves.
#pragma once

#include <cstddef>

#include "platform/error.hpp"

namespace holvex::circuit::stage_checks {

inline constexpr std::size_t MAX_STARK_DEGREE_BITS = 19;
inline constexpr std::size_t MAX_RATE_EXPANDED_DEGREE_BITS = 20;

// Stage 0: (1, 18) or (2, 18); stage 1: (3, 18); stage 2: (7, 22). The first
// failing stage is reported.
template <class Params>
platform::Status check_stage_pairs(const Params& p) {
    struct Stage {
        std::size_t rate, pow;
        const char* allowed;
        bool ok;
    };
    const Stage stages[] = {
        {p.rate_bits_0, p.pow_bits_0, "[(1, 18), (2, 18)]",
         (p.rate_bits_0 == 1 || p.rate_bits_0 == 2) && p.pow_bits_0 == 18},
        {p.rate_bits_1, p.pow_bits_1, "[(3, 18)]", p.rate_bits_1 == 3 && p.pow_bits_1 == 18},
        {p.rate_bits_2, p.pow_bits_2, "[(7, 22)]", p.rate_bits_2 == 7 && p.pow_bits_2 == 22},
    };
    for (std::size_t s = 0; s < 3; ++s) {
        if (!stages[s].ok) {
            return platform::failf("Stage {}: (rate_bits, pow_bits) must be one of {}, got ({}, {})", s,
                                   stages[s].allowed, stages[s].rate, stages[s].pow);
        }
    }
    return {};
}

// At most 19 degree bits, at most 20 with stage 0's rate added.
template <class Params>
platform::Status check_degree_limits(const Params& p) {
    if (p.stark_degree_bits > MAX_STARK_DEGREE_BITS) {
        return platform::failf("Verifier supports stark degree bits <= 19, got {}", p.stark_degree_bits);
    }
    if (p.stark_degree_bits + p.rate_bits_0 > MAX_RATE_EXPANDED_DEGREE_BITS) {
        return platform::failf("Verifier supports rate-expanded stark degree bits <= 20, got {}",
                               p.stark_degree_bits + p.rate_bits_0);
    }
    return {};
}

}  // namespace holvex::circuit::stage_checks
