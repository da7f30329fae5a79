// Noise row addition against the noise module's own rows (matvec of the
// sparse permutation) added to the base: every supported rank up to past the
// kernel's 128, lengths around the 64-position steps, and the pair checks.
#include "holvex/circuit/noise_row_adder.hpp"

#include <random>

#include <gtest/gtest.h>

#include "platform/panic.hpp"

namespace holvex::circuit::lumra_noise {
namespace {

// Where the CPU lacks AVX-512 VBMI the adder runs the reference, and this
// test checks that alone.
TEST(NoiseRowAdder, MatchesTheNoiseRowsPlusBase) {
    Seed seed{};
    seed[0] = 9;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> entry(-64, 64);
    for (std::size_t rank : {2u, 4u, 64u, 128u, 256u}) {
        for (std::size_t k : {1u, 63u, 64u, 65u, 300u}) {
            const auto perm = generate_permutation_matrix(label_b(), seed, k, rank);
            const NoiseRowAdder adder(perm, rank);
            EXPECT_EQ(adder.uses_kernel(), noise_kernel_available() && rank <= 128);
            std::vector<std::int8_t> uniform(rank), base(k), out(k);
            for (std::size_t r = 0; r < 3; ++r) {
                generate_uniform_row_into(r, rank, label_b(), seed, uniform.data());
                for (auto& v : base) v = static_cast<std::int8_t>(entry(rng));
                const Row noise = matvec_sparse_perm(uniform, perm);
                adder.add(base.data(), uniform.data(), out.data());
                for (std::size_t j = 0; j < k; ++j) {
                    ASSERT_EQ(out[j], base[j] + noise[j]) << "rank " << rank << " k " << k << " j " << j;
                }
                // In place, as the miner adds it.
                adder.add(base.data(), uniform.data(), base.data());
                ASSERT_EQ(base, out);
            }
        }
    }
}

TEST(NoiseRowAdder, PairsOutsideTheRankAreRefused) {
    const std::vector<PermPair> perm = {{0, 1}, {3, 4}};
    try {
        NoiseRowAdder adder(perm, 4);
        FAIL();
    } catch (const platform::Panic& p) {
        EXPECT_EQ(p.message(), "permutation pair (3, 4) outside rank 4");
    }
}

}  // namespace
}  // namespace holvex::circuit::lumra_noise
