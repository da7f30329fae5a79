// FFT: root tables, known transforms, an O(n^2) DFT on small sizes, the fast
// backends word for word against the level-by-level reference, zero factors,
// inverse round trips, coset transforms and the low-degree extension against
// Horner evaluation at the coset points.
#include "trovek/field/fft.hpp"

#include <gtest/gtest.h>

#include "trovek/field/fft_levels.hpp"
#include "trovek/field/tests/test_support.hpp"

namespace trovek::field::fft_test {
namespace {

using F = GoldilocksField;
using E = QuadraticExtension;
using testing::expect_panic;
using testing::random_elements;
using testing::random_ext_elements;
using testing::words;
// P is the field order as a plain word, so P - 1 is the representative of -1 in the expected
// tables.
constexpr std::uint64_t P = F::ORDER;

// This is the direct O(n^2) definition out[i] = sum_j c[j] * w^(i*j), with w a primitive n-th root
// of unity. n must be a power of two.
template <class T>
std::vector<T> naive_dft(const std::vector<T>& c) {
    const std::size_t n = c.size();
    // For a power of two, the count of trailing zeros is log2 n.
    const std::size_t k = static_cast<std::size_t>(std::countr_zero(n));
    const T w = T::root_of_unity(k);
    std::vector<T> out(n, T::zero());
    for (std::size_t i = 0; i < n; ++i) {
        // i * j is reduced mod n. Since w^n = 1, the power keeps its value while the exponent
        // stays small.
        for (std::size_t j = 0; j < n; ++j) out[i] += c[j] * w.exp_u64((i * j) % n);
    }
    return out;
}

template <class T>
T horner(const std::vector<T>& c, T x) {
    T acc = T::zero();
    // This is kept separate from PolynomialCoeffs::eval, so the coset checks do not rely on the
    // code they test.
    for (std::size_t i = c.size(); i-- > 0;) acc = acc * x + c[i];
    return acc;
}

TEST(Fft, RootTables) {
    // A size of 1 gives no rows, and a size of 2^k gives k rows.
    EXPECT_TRUE(fft_root_table<F>(1).empty());
    EXPECT_EQ(fft_root_table<F>(2), (FftRootTable<F>{{F(1), F(P - 1)}}));
    // Row l holds the first 2^l powers of a primitive 2^(l+1)-th root. So row 0 is [1, -1], and
    // each row's second entry squares to the previous row's second entry.
    EXPECT_EQ(fft_root_table<F>(8), (FftRootTable<F>{{F(1), F(P - 1)},
                                                     {F(1), F(1ull << 48)},
                                                     {F(1), F(1ull << 24), F(1ull << 48), F(0xffffffff00ull)}}));
    // Row l does not depend on n.
    const auto big = fft_root_table<F>(1 << 10);
    const auto small = fft_root_table<F>(1 << 4);
    for (std::size_t l = 0; l < 4; ++l) EXPECT_EQ(big[l], small[l]);
    // Row 9 of the 1024-point table has 2^9 = 512 entries.
    EXPECT_EQ(big[9].size(), 512u);
    // Sizes that are not powers of two fail, zero included. 2^33 exceeds the base field's limit of
    // 2^32 points.
    expect_panic([] { (void)fft_root_table<F>(6); }, "Not a power of two: 6");
    expect_panic([] { (void)fft_root_table<F>(0); }, "Not a power of two: 0");
    expect_panic([] { (void)fft_root_table<F>(std::size_t{1} << 33); }, "assertion failed: n_log <= Self::TWO_ADICITY");
    // The extension table is the base one, embedded, up to 2^32.
    const auto ext = fft_root_table<E>(8);
    // Each extension entry must equal the base entry embedded as [x, 0].
    for (std::size_t l = 0; l < 3; ++l) {
        for (std::size_t j = 0; j < ext[l].size(); ++j) EXPECT_EQ(ext[l][j], E(fft_root_table<F>(8)[l][j]));
    }
}

TEST(Fft, KnownTransforms) {
    std::vector<F> one = {F(7)};
    // A single entry is its own transform. Two entries give [a + b, a - b] = [8, 2].
    fft_dispatch<F>(one);
    EXPECT_EQ(one, std::vector<F>{F(7)});
    std::vector<F> two = {F(5), F(3)};
    fft_dispatch<F>(two);
    EXPECT_EQ(two, (std::vector<F>{F(8), F(2)}));
    std::vector<F> x = {F(0), F(1), F(0), F(0)};
    // The coefficients of X evaluate to w^i, the successive powers of the subgroup generator, in
    // natural order.
    fft_dispatch<F>(x);
    EXPECT_EQ(x, (std::vector<F>{F(1), F(1ull << 48), F(P - 1), F(P - (1ull << 48))}));
}

TEST(Fft, MatchesNaiveDft) {
    for (std::size_t k = 0; k <= 8; ++k) {
        const auto c = random_elements(std::size_t{1} << k, 100 + k);
        std::vector<F> v = c;
        fft_dispatch<F>(v);
        EXPECT_EQ(v, naive_dft(c)) << k;
        const auto ce = random_ext_elements(std::size_t{1} << k, 200 + k);
        std::vector<E> ve = ce;
        fft_dispatch<E>(ve);
        EXPECT_EQ(ve, naive_dft(ce)) << k;
    }
}

// Every backend performs the same butterflies as the reference: identical
// words, also for non-canonical inputs and for zero factors whose promise
// does not hold.
TEST(Fft, BackendsMatchReferenceWordForWord) {
    // Every SIMD backend this CPU runs, whichever fft_best_backend picked.
    std::vector<detail::FftBackend> backends = {detail::FftBackend::Scalar};
    // Backends the CPU cannot run are left out, so without AVX2 only the scalar path is compared.
    if (detail::cpu_supports_avx2()) backends.push_back(detail::FftBackend::Avx2);
    if (detail::cpu_supports_avx512()) backends.push_back(detail::FftBackend::Avx512);
    // r = k and r = k + 1 put the zero factor at log2 n and beyond it, where a full random input
    // cannot keep the promise.
    for (std::size_t k = 0; k <= 17; ++k) {
        const std::size_t n = std::size_t{1} << k;
        const auto table = fft_root_table<F>(n);
        const auto input = random_elements(n, 300 + k);
        for (std::size_t r : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, k, k + 1}) {
            if (k > 12 && r != 0 && r != 3) continue;  // keep the large sizes cheap
            std::vector<F> expected = input;
            detail::fft_classic_reference<F>(expected, r, table);
            for (auto backend : backends) {
                std::vector<F> got = input;
                detail::fft_classic_goldilocks(got, r, table, backend);
                // Comparing raw words, not field values, also catches a backend that returns
                // another representative of the same value.
                ASSERT_EQ(words(got), words(expected)) << "k=" << k << " r=" << r << " backend=" << int(backend);
            }
        }
    }
}

TEST(Fft, ZeroFactorWhenThePromiseHolds) {
    for (std::size_t k = 0; k <= 10; ++k) {
        const std::size_t n = std::size_t{1} << k;
        for (std::size_t r = 0; r <= k + 2; ++r) {
            auto c = random_elements(n, 400 + k * 16 + r);
            // For r >= k, n / 2^r would leave no live entry at all, so entry 0 is kept. For k = 3
            // and r = 1, entries 4 to 7 are zeroed.
            const std::size_t live = r >= k ? 1 : n >> r;
            for (std::size_t i = live; i < n; ++i) c[i] = F::zero();
            std::vector<F> plain = c, hinted = c;
            fft_dispatch<F>(plain);
            fft_dispatch<F>(hinted, r);
            EXPECT_EQ(hinted, plain) << k << " " << r;
        }
    }
    // r >= log2 n gives n copies of entry 0, whatever the other entries hold.
    std::vector<F> v = {F(9), F(1), F(2), F(3)};
    // With r = 2 = log2 4 the other entries are ignored, and every output equals entry 0.
    fft_dispatch<F>(v, 2);
    EXPECT_EQ(v, std::vector<F>(4, F(9)));
}

TEST(Fft, InverseRoundTrips) {
    for (std::size_t k = 0; k <= 12; ++k) {
        const auto v = random_elements(std::size_t{1} << k, 500 + k);
        std::vector<F> c = v;
        // A forward transform followed by the inverse must give back the input at every size from
        // 1 to 4096.
        fft_dispatch<F>(c);
        const auto back = ifft_with_options<F>(PolynomialValues<F>(c));
        EXPECT_EQ(back.coeffs, v) << k;
        // and the other way round: ifft then fft
        EXPECT_EQ(PolynomialValues<F>(v).ifft().fft().values, v) << k;
    }
    const auto ve = random_ext_elements(64, 77);
    // This is the same round trip over the extension, at 64 points.
    EXPECT_EQ(PolynomialValues<E>(ve).ifft().fft().values, ve);
}

// The inverse transform gives the words of the plain recipe: forward
// transform, entries 0 and n/2 times n_inv, entries i and n - i exchanged
// while scaled.
TEST(Fft, InverseMatchesPlainRecipeWordForWord) {
    for (std::size_t k : {0, 1, 2, 3, 7, 13}) {
        const std::size_t n = std::size_t{1} << k;
        const auto v = random_elements(n, 900 + k);
        std::vector<F> expected = v;
        detail::fft_classic_reference<F>(expected, 0, fft_root_table<F>(n));
        // n_inv = 2^-k. The inverse equals the forward transform read at index -i mod n and scaled
        // by n_inv.
        const F n_inv = F::inverse_2exp(k);
        expected[0] = expected[0] * n_inv;
        // Indices 0 and n / 2 are their own negatives mod n, so they are only scaled. For n = 1,
        // entry 0 is the only entry.
        if (n > 1) expected[n / 2] = expected[n / 2] * n_inv;
        // For n = 8 the pairs (1, 7), (2, 6) and (3, 5) are exchanged. Both entries are read
        // before either is written.
        for (std::size_t i = 1; i < n / 2; ++i) {
            const F a = expected[n - i] * n_inv, b = expected[i] * n_inv;
            expected[i] = a;
            expected[n - i] = b;
        }
        EXPECT_EQ(words(ifft_with_options<F>(PolynomialValues<F>(v)).coeffs), words(expected)) << k;
    }
}

TEST(Fft, Failures) {
    const auto table8 = fft_root_table<F>(8);
    expect_panic(
        [&] {
            std::vector<F> v(4);
            // A table built for 8 points has 3 rows, but 4 points need 2, so the mismatch is
            // reported with both counts.
            fft_dispatch<F>(v, std::nullopt, &table8);
        },
        "Expected root table of length 2, but it was 3.");
    expect_panic(
        [] {
            std::vector<F> v(3);
            fft_dispatch<F>(v);
        },
        "Not a power of two: 3");
    // Empty values fail the power-of-two check with size 0.
    expect_panic([] { (void)ifft_with_options<F>(PolynomialValues<F>()); }, "Not a power of two: 0");
}

TEST(Fft, CosetTransforms) {
    for (std::size_t k : {0, 1, 2, 5, 8}) {
        const std::size_t n = std::size_t{1} << k;
        const auto c = random_elements(n, 600 + k);
        const F shift = F(12345);
        const auto values = PolynomialCoeffs<F>(c).coset_fft_with_options(shift);
        const F w = F::root_of_unity(k);
        // Each value must equal p at shift * w^i, the coset points in natural order.
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(values.values[i], horner(c, shift * w.exp_u64(i)));
        EXPECT_EQ(values.coset_ifft(shift).coeffs, c);

        // Over the extension, with a base shift embedded as [s, 0].
        const auto ce = random_ext_elements(n, 700 + k);
        const E se(F::coset_shift());
        const auto ve = PolynomialCoeffs<E>(ce).coset_fft_with_options(se);
        // The points use base powers embedded as [w^i, 0], as the extension table does at these
        // sizes.
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(ve.values[i], horner(ce, se * E(w.exp_u64(i))));
        EXPECT_EQ(ve.coset_ifft(se).coeffs, ce);
    }
    // [x, 0, ..., 0] over the extension: n copies of x.
    const E x(F(3), F(4));
    std::vector<E> c(16, E::zero());
    c[0] = x;
    // A constant polynomial is untouched by the shift scaling, so all 16 values equal x.
    EXPECT_EQ(PolynomialCoeffs<E>(c).coset_fft_with_options(E(F::coset_shift())).values, std::vector<E>(16, x));
    // F(P) is zero in the field, so inverting the shift fails.
    expect_panic([] { (void)PolynomialValues<F>(std::vector<F>(4, F(1))).coset_ifft(F(P)); }, "Tried to invert zero");
}

TEST(Fft, LowDegreeExtension) {
    for (std::size_t k : {0, 1, 3, 6}) {
        for (std::size_t rate_bits : {0, 1, 2, 3}) {
            const std::size_t n = std::size_t{1} << k;
            const auto v = random_elements(n, 800 + k * 8 + rate_bits);
            const auto lde = PolynomialValues<F>(v).lde_onto_coset(rate_bits);
            ASSERT_EQ(lde.len(), n << rate_bits);
            const auto c = PolynomialValues<F>(v).ifft().coeffs;
            const F w = F::root_of_unity(k + rate_bits);
            for (std::size_t i = 0; i < lde.len(); ++i) {
                // Point i of the extended domain is COSET_SHIFT * w^i, with w of order n *
                // 2^rate_bits.
                EXPECT_EQ(lde.values[i], horner(c, F::coset_shift() * w.exp_u64(i))) << k << " " << rate_bits;
            }
            if (rate_bits == 0) {
                // Without extension, the result must match a plain coset FFT of the interpolated
                // coefficients.
                EXPECT_EQ(lde, PolynomialCoeffs<F>(c).coset_fft(F::coset_shift()));
            }
        }
    }
    // Beyond 2^32 points: the root-of-unity failure, before anything is allocated.
    expect_panic([] { (void)PolynomialValues<F>(std::vector<F>(4, F(1))).lde_onto_coset(31); },
                 "assertion failed: n_log <= Self::TWO_ADICITY");
    // rate_bits = 64 fails on its own check, before n << 64 would be computed.
    expect_panic([] { (void)PolynomialValues<F>(std::vector<F>(1, F(1))).lde_onto_coset(64); },
                 "assertion failed: n_log <= Self::TWO_ADICITY");
    // Constant values stay constant.
    const auto lde = PolynomialValues<F>(std::vector<F>(8, F(42))).lde_onto_coset(3);
    EXPECT_EQ(lde.values, std::vector<F>(64, F(42)));
}

}  // namespace
}  // namespace trovek::field::fft_test

namespace trovek::field::fft_test {
namespace {

// The lane arithmetic of a SIMD backend against the scalar field operations
// on every pair of words that drive the rare carries, borrows and
// reductions.
void expect_lane_arithmetic_matches_scalar(void (*butterflies)(GoldilocksField*, GoldilocksField*,
                                                               const GoldilocksField*, std::size_t)) {
    constexpr std::uint64_t P = GoldilocksField::ORDER;
    // The words sit around 0, 2^32, p and 2^64, including representatives from p up to 2^64 - 1,
    // to drive the carry, borrow and reduction branches.
    std::vector<std::uint64_t> edge = {0,         1,         2,         0xffffffffull, 0x100000000ull, P - 2, P - 1, P,
                                       P + 1,     P + 0x7fffffffull, ~0ull - 1, ~0ull, 1ull << 63,
                                       (1ull << 63) - 1, 0xffffffff00000000ull - 1, 0x00000000ffffffffull << 16};
    std::mt19937_64 rng(99);
    // Sixteen more random words are added, each between 2^64 - 2^32 and 2^64 - 1.
    for (int i = 0; i < 16; ++i) edge.push_back(~0ull - (rng() & 0xffffffffull));
    std::vector<GoldilocksField> u, v, w;
    for (auto a : edge) {
        for (auto b : edge) {
            // Each (a, b) pair meets the twiddles 1, P - 2 and 2^64 - 1, and b itself as a fourth,
            // giving 32 * 32 * 4 = 4096 lanes.
            for (auto c : {edge[1], edge[5], edge[11], b}) {
                u.emplace_back(a);
                v.emplace_back(b);
                w.emplace_back(c);
            }
        }
    }
    std::vector<GoldilocksField> eu = u, ev = v;
    for (std::size_t i = 0; i < u.size(); ++i) {
        // The expected butterfly comes from scalar operations: u' = u + w v and v' = u - w v, with
        // the product formed once.
        const GoldilocksField t = w[i] * v[i];
        eu[i] = u[i] + t;
        ev[i] = u[i] - t;
    }
    // The backend overwrites u and v in place with the butterfly results, and w is only read.
    butterflies(u.data(), v.data(), w.data(), u.size());
    EXPECT_EQ(testing::words(u), testing::words(eu));
    EXPECT_EQ(testing::words(v), testing::words(ev));
}

TEST(Fft, Avx2LaneArithmeticMatchesScalar) {
    // The test is skipped rather than failed where the CPU lacks the instructions.
    if (!detail::cpu_supports_avx2()) GTEST_SKIP() << "no AVX2";
    expect_lane_arithmetic_matches_scalar(detail::butterflies_avx2);
}

TEST(Fft, Avx512LaneArithmeticMatchesScalar) {
    if (!detail::cpu_supports_avx512()) GTEST_SKIP() << "no AVX-512F";
    expect_lane_arithmetic_matches_scalar(detail::butterflies_avx512);
}

}  // namespace
}  // namespace trovek::field::fft_test
