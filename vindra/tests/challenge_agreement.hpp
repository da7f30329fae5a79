// Test support: the challenges an in-circuit transcript drew, read out of a
// checked witness, against the native test verifier's replay of the same
// proof (zeta, lookup betas, alphas, FRI alpha and betas, query indices).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "trovek/plonk/circuit_check.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"
#include "vindra/get_challenges.hpp"
#include "vindra/tests/stark_verifier.hpp"

namespace vindra::testing {

// lde_bits: the FRI LDE size in bits, to which the drawn query indices are cut.
inline void expect_challenges_agree(const trovek::plonk::circuit_check::CheckedCircuit& checked,
                                    const get_challenges::StarkProofChallengesTarget& ch,
                                    const NativeChallenges& native, std::size_t lde_bits) {
    using trovek::recursion::testing::value_of;
    EXPECT_EQ(value_of(checked, ch.stark_zeta), native.zeta);
    ASSERT_TRUE(ch.lookup_challenge_set.has_value());
    ASSERT_EQ(ch.lookup_challenge_set->size(), native.lookup_betas.size());
    for (std::size_t i = 0; i < native.lookup_betas.size(); ++i) {
        EXPECT_EQ(value_of(checked, (*ch.lookup_challenge_set)[i].beta), native.lookup_betas[i]);
    }
    ASSERT_EQ(ch.stark_alphas.size(), native.alphas.size());
    for (std::size_t i = 0; i < native.alphas.size(); ++i) {
        EXPECT_EQ(value_of(checked, ch.stark_alphas[i]), native.alphas[i]);
    }
    EXPECT_EQ(value_of(checked, ch.fri_challenges.fri_alpha), native.fri.fri_alpha);
    ASSERT_EQ(ch.fri_challenges.fri_betas.size(), native.fri.fri_betas.size());
    for (std::size_t i = 0; i < native.fri.fri_betas.size(); ++i) {
        EXPECT_EQ(value_of(checked, ch.fri_challenges.fri_betas[i]), native.fri.fri_betas[i]);
    }
    const std::uint64_t mask = (std::uint64_t{1} << lde_bits) - 1;
    ASSERT_EQ(ch.fri_challenges.fri_query_indices.size(), native.fri.fri_query_indices.size());
    for (std::size_t i = 0; i < native.fri.fri_query_indices.size(); ++i) {
        EXPECT_EQ(value_of(checked, ch.fri_challenges.fri_query_indices[i]).canonical() & mask,
                  native.fri.fri_query_indices[i]);
    }
}

}  // namespace vindra::testing
