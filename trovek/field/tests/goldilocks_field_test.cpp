/*
 * Checks the prime field modulo p = 2^64 - 2^32 + 1 against independent references: u128
 * remainders, Boost big-integer modular powers, and hand-worked constants. An element may hold any
 * 64-bit word, so words from p up to 2^64 - 1 are second representatives of small residues. The
 * tests feed P, P + k and ~0 to check that equality, text, bytes, arithmetic and inversion all act
 * on the canonical residue. Further tests cover the two-adic roots and power-of-two subgroups,
 * exponentiation, batch inversion, and the powers, sum and product helpers. Panics are matched
 * either by exact message through expect_panic or by the Panic type.
 */
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/big_uint.hpp"

#include <random>

#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/field/types.hpp"

namespace trovek::field::goldilocks_field_test {
namespace {

using F = GoldilocksField;
// The words P through 2^64 - 1 (2^32 - 1 of them) are second representatives of the residues 0
// through 2^32 - 2.
constexpr std::uint64_t P = F::ORDER;
using u128 = unsigned __int128;

// Independent reference: plain 128-bit arithmetic modulo p.
std::uint64_t ref_mod(u128 x) { return static_cast<std::uint64_t>(x % P); }

// F(0) and F(P) must agree in equality, text and bytes, and both must be refused by try_inverse,
// so any zero test has to look at the residue and not at the stored word.
TEST(GoldilocksField, ZeroHasTwoRepresentatives) {
    EXPECT_EQ(F(0), F(P));
    EXPECT_EQ(fmt::format("{}", F(P)), "0");
    EXPECT_EQ(F(P).to_bytes(), (std::array<std::uint8_t, 8>{}));
    EXPECT_FALSE(F(0).try_inverse().has_value());
    EXPECT_FALSE(F(P).try_inverse().has_value());
    EXPECT_THROW(F(P).inverse(), platform::Panic);
}

// The 128-bit cases follow from 2^64 ≡ 2^32 - 1: 2^96 ≡ 2^64 - 2^32 ≡ -1, and 2^128 ≡ (2^32 - 1)^2
// ≡ -2^32, so 2^128 - 1 ≡ p - 2^32 - 1 = 0xfffffffe00000000.
TEST(GoldilocksField, WorkedValues) {
    EXPECT_EQ(F(P - 1) + F(1), F(0));
    EXPECT_EQ(F(P - 1) * F(P - 1), F(1));
    EXPECT_EQ(fmt::format("{}", F(~0ull)), "4294967294");
    EXPECT_EQ(F::from_noncanonical_u128(u128(1) << 64).canonical(), 0xffffffffull);
    EXPECT_EQ(F::from_noncanonical_u128(u128(1) << 96).canonical(), 0xffffffff00000000ull);
    EXPECT_EQ(F::from_noncanonical_u128(~u128(0)).canonical(), 0xfffffffe00000000ull);
    EXPECT_EQ(F(0).exp_u64(0), F(1));
    EXPECT_EQ(fmt::format("{} {:x} {:X} {}", F(10), F(10), F(10), F(P + 10)), "10 a A 10");
}

// Each word is paired with the word at (7i + 3) mod size, so the fixed edge words meet random
// partners. The references reduce both inputs first, and subtraction adds P so the u128 never goes
// negative.
TEST(GoldilocksField, ArithmeticMatchesU128OnAnyRepresentative) {
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> words = {0, 1, 2, P - 1, P, P + 1, ~0ull, ~0ull - 1, 0xffffffffull, 1ull << 63};
    for (int i = 0; i < 2000; ++i) words.push_back(rng());
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint64_t a = words[i], b = words[(i * 7 + 3) % words.size()];
        const u128 ca = a % P, cb = b % P;
        EXPECT_EQ((F(a) + F(b)).canonical(), ref_mod(ca + cb));
        EXPECT_EQ((F(a) - F(b)).canonical(), ref_mod(ca + P - cb));
        EXPECT_EQ((F(a) * F(b)).canonical(), ref_mod(ca * cb));
        EXPECT_EQ((-F(a)).canonical(), ref_mod(P - ca));
        // Packing the pair as a * 2^64 + b gives the wide reduction inputs up to ~0:~0.
        const u128 wide = (u128(a) << 64) | b;
        EXPECT_EQ(F::from_noncanonical_u128(wide).canonical(), ref_mod(wide));
        if (ca != 0) {
            EXPECT_EQ(F(a) * F(a).inverse(), F(1));
        }
    }
}

// to_bytes writes the canonical residue little-endian, so P + 5 serializes like 5. The decoder
// refuses the eight bytes of P itself because a canonical word must be below P.
TEST(GoldilocksField, CanonicalBytesRejectWordsOfPOrMore) {
    const auto bytes = F(P + 5).to_bytes();
    EXPECT_EQ(bytes, F(5).to_bytes());
    EXPECT_EQ(F::from_canonical_bytes(bytes).value(), F(5));
    std::array<std::uint8_t, 8> p_bytes;
    for (int i = 0; i < 8; ++i) p_bytes[i] = static_cast<std::uint8_t>(P >> (8 * i));
    EXPECT_FALSE(F::from_canonical_bytes(p_bytes).has_value());
}

// Expects `f` to throw Panic with exactly `message`.
using platform::testing::expect_panic;

// Field facts checked with Boost's big integers (modular powers), independent
// of the field code.
TEST(GoldilocksField, ConstantsAgainstBigIntegers) {
    using boost::multiprecision::cpp_int;
    using boost::multiprecision::powm;
    const cpp_int p(P);
    const cpp_int root(F::TWO_ADIC_ROOT_VALUE);
    const cpp_int shift(F::COSET_SHIFT_VALUE);
    // TWO_ADIC_ROOT has order exactly 2^32 and is COSET_SHIFT^((p-1)/2^32).
    EXPECT_EQ(powm(root, cpp_int(1) << 32, p), 1);
    // root^(2^32) = 1 together with root^(2^31) = -1 means the order divides 2^32 but not 2^31, so
    // it is exactly 2^32.
    EXPECT_EQ(powm(root, cpp_int(1) << 31, p), p - 1);
    EXPECT_EQ(powm(shift, (p - 1) >> 32, p), root);
    // p - 1 = 2^32 * 3 * 5 * 17 * 257 * 65537: COSET_SHIFT generates the
    // multiplicative group iff no g^((p-1)/q) is 1.
    cpp_int rest = p - 1;
    // rest ends at 1 only if the listed q are all the prime factors of p - 1, which makes the
    // non-identity checks in this loop a complete generator test.
    for (unsigned q : {2u, 3u, 5u, 17u, 257u, 65537u}) {
        EXPECT_NE(powm(shift, (p - 1) / q, p), 1) << q;
        while (rest % q == 0) rest /= q;
    }
    EXPECT_EQ(rest, 1);
    // 7 is a quadratic non-residue (Euler's criterion), so X^2 - 7 is irreducible.
    EXPECT_EQ(powm(cpp_int(7), (p - 1) / 2, p), p - 1);
    // The field's own powers agree.
    EXPECT_EQ(F::two_adic_root().exp_power_of_2(31), F::neg_one());
    EXPECT_EQ(F::two_adic_root().exp_power_of_2(32), F::one());
    EXPECT_EQ(F::order(), p);
    EXPECT_EQ(F::characteristic(), p);
}

// Expected values: pow(2, -n, p) with Python integers.
TEST(GoldilocksField, Inverse2Exp) {
    // Since 2^96 ≡ -1, 2 has order 192. So 2^-96 = p - 1, 2^-128 = 2^64 ≡ 2^32 - 1 = 0xffffffff,
    // and n = 200 wraps around to 2^-8.
    const std::pair<std::size_t, std::uint64_t> cases[] = {
        {0, 0x1},
        {1, 0x7fffffff80000001},
        {2, 0xbfffffff40000001},
        {31, 0xfffffffd00000003},
        {32, 0xfffffffe00000002},
        {33, 0x7fffffff00000001},
        {63, 0xfffffffd00000001},
        {64, 0xfffffffe00000001},
        {65, 0xfffffffe80000001},
        {96, 0xffffffff00000000},
        {97, 0x7fffffff80000000},
        {128, 0xffffffff},
        {200, 0xfeffffff01000001},
    };
    for (auto [n, expected] : cases) {
        EXPECT_EQ(F::inverse_2exp(n).canonical(), expected) << n;
        // This check is independent of the table: 2^-n times 2^n must be one for each n, including
        // n = 0.
        EXPECT_EQ(F::inverse_2exp(n) * F::two().exp_u64(n), F::one()) << n;
    }
}

TEST(GoldilocksField, RootsOfUnityAndSubgroups) {
    EXPECT_EQ(F::root_of_unity(0), F::one());
    EXPECT_EQ(F::root_of_unity(1), F::neg_one());
    EXPECT_EQ(F::root_of_unity(32), F::two_adic_root());
    // The value 2^48 follows because (2^48)^2 = 2^96 ≡ -1, which gives an element of order 4.
    EXPECT_EQ(F::root_of_unity(2).canonical(), 1ull << 48);
    for (std::size_t k = 1; k <= 32; ++k) {
        const F w = F::root_of_unity(k);
        // w^(2^(k-1)) = -1 forces the order to be exactly 2^k, so each root is primitive.
        EXPECT_EQ(w.exp_power_of_2(k - 1), F::neg_one()) << k;  // primitive
    }
    // n_log above 32 is rejected because the two-power part of p - 1 is 2^32.
    expect_panic([] { F::root_of_unity(33); }, "assertion failed: n_log <= Self::TWO_ADICITY");
    expect_panic([] { F::power_of_two_subgroup(33); }, "assertion failed: n_log <= Self::TWO_ADICITY");

    // The subgroup is checked as the ordered list 1, w, w^2, ..., and size 2^0 gives just {1}.
    const auto h = F::power_of_two_subgroup(3);
    ASSERT_EQ(h.size(), 8u);
    const F w = F::root_of_unity(3);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(h[i], w.exp_u64(i));
    EXPECT_EQ(F::power_of_two_subgroup(0), std::vector<F>{F::one()});

    // A coset is the shift times the same ordered powers; order 0 yields an empty vector and does
    // not panic.
    const auto coset = F::cyclic_subgroup_coset_known_order(w, F(5), 8);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(coset[i], F(5) * w.exp_u64(i));
    EXPECT_TRUE(F::cyclic_subgroup_coset_known_order(w, F(5), 0).empty());
}

TEST(GoldilocksField, ExpU64) {
    std::mt19937_64 rng(2);
    for (int i = 0; i < 50; ++i) {
        // Bases lie in [1, p - 1], so Fermat gives x^(p-1) = 1 and x^(p-2) = x^-1.
        const F x(rng() % (P - 1) + 1);
        EXPECT_EQ(x.exp_u64(P - 1), F::one());
        EXPECT_EQ(x.exp_u64(P - 2), x.inverse());
        EXPECT_EQ(x.exp_u64(0), F::one());
        EXPECT_EQ(x.exp_u64(5), x * x * x * x * x);
        EXPECT_EQ(x.exp_power_of_2(0), x);
    }
    EXPECT_EQ(F(0).exp_u64(0), F::one());
    // F(P) is zero, so a positive power of it is zero, while 0^0 is one.
    EXPECT_EQ(F(P).exp_u64(3), F::zero());
}

TEST(GoldilocksField, BatchInverseMatchesSingleInverses) {
    std::mt19937_64 rng(3);
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 17, 100}) {
        std::vector<F> xs;
        for (std::size_t i = 0; i < n; ++i) {
            // Mix in non-canonical representatives p + k.
            const std::uint64_t k = rng() % 0xfffffffeull + 1;
            xs.push_back(i % 3 == 0 ? F(P + k) : F(rng() % (P - 1) + 1));
        }
        const auto inv = F::batch_multiplicative_inverse(xs);
        ASSERT_EQ(inv.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(inv[i], xs[i].inverse()) << n << " " << i;
    }
}

TEST(GoldilocksField, BatchInverseOfZeroFails) {
    for (std::size_t n : {1, 2, 3, 4, 5, 9}) {
        for (std::size_t zero_at = 0; zero_at < n; ++zero_at) {
            std::vector<F> xs(n, F(3));
            // Zero is planted at every position, alternating the words 0 and P, so batch inversion
            // must detect either representative wherever it sits, including the first and last
            // slots.
            xs[zero_at] = (zero_at % 2) ? F(P) : F(0);
            expect_panic([&] { (void)F::batch_multiplicative_inverse(xs); }, "Tried to invert zero");
        }
    }
}

TEST(GoldilocksField, PowersSumProduct) {
    auto pw = powers(F(3));
    EXPECT_EQ(pw.take(4), (std::vector<F>{F(1), F(3), F(9), F(27)}));
    // take(4) advances the generator, so next() continues at 3^4 = 81 and does not restart.
    EXPECT_EQ(pw.next(), F(81));
    const std::vector<F> xs = {F(2), F(3), F(P + 4)};
    // P + 4 counts as 4, so 2 + 3 + 4 = 9 and 2 * 3 * 4 = 24; empty inputs give the identities.
    EXPECT_EQ(sum<F>(xs), F(9));
    EXPECT_EQ(product<F>(xs), F(24));
    EXPECT_EQ(sum<F>({}), F::zero());
    EXPECT_EQ(product<F>({}), F::one());
}

}  // namespace
}  // namespace trovek::field::goldilocks_field_test
