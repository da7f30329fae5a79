// Unique coset shifts and the vanishing polynomial on the LDE coset.
#include "trovek/field/cosets.hpp"

#include <set>

#include <gtest/gtest.h>

#include "trovek/field/tests/test_support.hpp"
#include "trovek/field/zero_poly_coset.hpp"

namespace trovek::field {
namespace {

using F = GoldilocksField;
using testing::expect_panic;

TEST(Cosets, UniqueShifts) {
    const F g = F::coset_shift();
    EXPECT_EQ(get_unique_coset_shifts(8, 3), (std::vector<F>{F(1), g, g * g}));
    EXPECT_TRUE(get_unique_coset_shifts(8, 0).empty());
    // The cosets g^i H of H = the subgroup of order 8 are pairwise disjoint.
    const auto shifts = get_unique_coset_shifts(8, 40);
    std::set<std::uint64_t> seen;
    for (F s : shifts) {
        for (F h : F::power_of_two_subgroup(3)) EXPECT_TRUE(seen.insert((s * h).canonical()).second);
    }
    // (p - 1) / 2^31 = 8589934590 cosets; one more shift is refused before any list is built.
    expect_panic([] { (void)get_unique_coset_shifts(std::size_t{1} << 31, 8589934591ull); },
                 "The subgroup does not have enough distinct cosets");
    EXPECT_EQ(get_unique_coset_shifts(std::size_t{1} << 31, 2).size(), 2u);
    // Only the low 32 bits of the size count.
    expect_panic([] { (void)get_unique_coset_shifts(std::size_t{1} << 32, 1); }, "attempt to divide by zero");
    expect_panic([] { (void)get_unique_coset_shifts(0, 1); }, "attempt to divide by zero");
}

TEST(ZeroPolyOnCoset, ValuesOnTheCoset) {
    for (std::size_t n_log : {0, 1, 4}) {
        for (std::size_t rate_bits : {0, 1, 3}) {
            const ZeroPolyOnCoset z(n_log, rate_bits);
            ASSERT_EQ(z.evals.size(), std::size_t{1} << rate_bits);
            EXPECT_EQ(z.n, F(std::uint64_t{1} << n_log));
            const std::size_t lde_bits = n_log + rate_bits;
            const F w = F::root_of_unity(lde_bits);
            for (std::size_t i = 0; i < (std::size_t{1} << lde_bits); ++i) {
                const F x = F::coset_shift() * w.exp_u64(i);
                const F zx = x.exp_u64(std::uint64_t{1} << n_log) - F::one();
                EXPECT_EQ(z.eval(i), zx);
                EXPECT_EQ(z.eval_inverse(i) * zx, F::one());
                // L_0(x) = Z_H(x) / (n (x - 1)).
                EXPECT_EQ(z.eval_l_0(i, x), zx * (z.n * (x - F::one())).inverse());
            }
        }
    }
    const ZeroPolyOnCoset z(5, 0);
    EXPECT_EQ(z.evals, std::vector<F>{F::coset_shift().exp_power_of_2(5) - F::one()});
    expect_panic([&] { (void)z.eval_l_0(0, F::one()); }, "Tried to invert zero");
    expect_panic([] { ZeroPolyOnCoset(3, 33); }, "assertion failed: n_log <= Self::TWO_ADICITY");
}

}  // namespace
}  // namespace trovek::field
