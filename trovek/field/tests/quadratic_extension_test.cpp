// QuadraticExtension and ExtensionAlgebra: arithmetic against big-integer
// arithmetic mod p written here, the extension constants, inversion, text
// and byte forms.
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/field/big_uint.hpp"

#include <random>
#include <string>

#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"
#include "trovek/field/extension_algebra.hpp"

namespace trovek::field::quadratic_extension_test {
namespace {

using F = GoldilocksField;
using E = QuadraticExtension;
using boost::multiprecision::cpp_int;
// Base modulus; extension elements are pairs c0 + c1*a over it.
constexpr std::uint64_t P = F::ORDER;

using platform::testing::expect_panic;

// Reduces a signed big integer into [0, p). The added P and second % lift the negative remainders
// that differences such as A1 - B1 produce.
std::uint64_t mod_p(const cpp_int& x) {
    const cpp_int r = ((x % P) + P) % P;
    return static_cast<std::uint64_t>(r);
}

// Words that stress the reduction: non-canonical representatives and the
// largest products.
std::vector<std::uint64_t> test_words() {
    // Fixed edge words, including the non-canonical P, P + 1 and ~0, come first. Then come 400
    // seeded random words, so every run is repeatable.
    std::vector<std::uint64_t> words = {0, 1, 2, 7, P - 1, P, P + 1, ~0ull, ~0ull - 1, 0xffffffffull, 1ull << 63};
    std::mt19937_64 rng(11);
    for (int i = 0; i < 400; ++i) words.push_back(rng());
    return words;
}

TEST(QuadraticExtension, MultiplicationMatchesBigIntegers) {
    const auto words = test_words();
    const std::size_t n = words.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Four different index strides pick the components from one word list, so each product
        // mixes unrelated words.
        const std::uint64_t a0 = words[i], a1 = words[(i * 3 + 1) % n];
        const std::uint64_t b0 = words[(i * 5 + 2) % n], b1 = words[(i * 7 + 3) % n];
        const E a{F(a0), F(a1)};
        const E b{F(b0), F(b1)};
        const E c = a * b;
        const cpp_int A0(a0), A1(a1), B0(b0), B1(b1);
        // The reference encodes a^2 = 7: (a0 + a1 a)(b0 + b1 a) = a0 b0 + 7 a1 b1 + (a0 b1 + a1
        // b0) a.
        EXPECT_EQ(c.c0.canonical(), mod_p(A0 * B0 + 7 * A1 * B1)) << i;
        EXPECT_EQ(c.c1.canonical(), mod_p(A0 * B1 + A1 * B0)) << i;
        const E s = a.square();
        EXPECT_EQ(s.c0.canonical(), mod_p(A0 * A0 + 7 * A1 * A1)) << i;
        EXPECT_EQ(s.c1.canonical(), mod_p(2 * A0 * A1)) << i;
        EXPECT_EQ((a + b).c0.canonical(), mod_p(A0 + B0));
        EXPECT_EQ((a - b).c1.canonical(), mod_p(A1 - B1));
        // Multiplying by a base element scales each component.
        EXPECT_EQ((a * F(b0)).c1.canonical(), mod_p(A1 * B0));
        // Inversion is checked only for non-zero a, and is_zero must also treat the word P as
        // zero.
        if (!a.is_zero()) {
            EXPECT_EQ(a * a.inverse(), E::one()) << i;
        }
    }
}

TEST(QuadraticExtension, WorkedValues) {
    const E x(F(0), F(1));
    // With x = a, x^2 = 7 and x^3 = 7a. The inverse is (0, 7^-1) because a * 7^-1 a = 7^-1 * 7 =
    // 1.
    EXPECT_EQ(x.square(), E(F(7), F(0)));
    EXPECT_EQ(x * x * x, E(F(0), F(7)));
    EXPECT_EQ(x.inverse(), E(F(0), F(7).inverse()));
    EXPECT_EQ(E(F(2), F(0)).inverse(), E(F(2).inverse(), F(0)));
    expect_panic([] { (void)E(F(0), F(0)).inverse(); }, "Tried to invert zero");
    // Both components P form zero too, so inverse panics just as for (0, 0), and dividing by zero
    // panics with the same message.
    expect_panic([] { (void)E(F(P), F(P)).inverse(); }, "Tried to invert zero");
    expect_panic([] { (void)(E::one() / E::zero()); }, "Tried to invert zero");
    EXPECT_FALSE(E(F(P), F(0)).try_inverse().has_value());
    // Dividing by a base-field value divides each component: (6 + 4a) / 2 = 3 + 2a.
    EXPECT_EQ(E(F(6), F(4)) / E(F(2), F(0)), E(F(3), F(2)));
    const E y(F(123), F(456));
    EXPECT_EQ(y.exp_u64(0), E::one());
    EXPECT_EQ(y.exp_power_of_2(0), y);
    EXPECT_EQ(y.exp_u64(3), y * y * y);
    EXPECT_EQ(y.exp_power_of_2(2), y * y * y * y);
    // Every non-zero element has order dividing p^2 - 1.
    EXPECT_EQ(y.exp_u64(P - 1).exp_u64(P + 1), E::one());
}

TEST(QuadraticExtension, TwoAdicRoot) {
    const E g = E::ext_two_adic_root();
    // g squares to the base two-adic root, so its order is 2^33 and the extension's two-adicity is
    // one more than the base field's. Roots for k up to 32 are the embedded base roots, and 34 is
    // rejected.
    EXPECT_EQ(g.square(), E(F::two_adic_root(), F(0)));
    EXPECT_EQ(g.exp_power_of_2(32), E::neg_one());
    EXPECT_EQ(g.exp_power_of_2(33), E::one());
    EXPECT_EQ(E::root_of_unity(33), g);
    for (std::size_t k = 0; k <= 32; ++k) EXPECT_EQ(E::root_of_unity(k), E(F::root_of_unity(k))) << k;
    expect_panic([] { (void)E::root_of_unity(34); }, "assertion failed: n_log <= Self::TWO_ADICITY");
    // Independent check of the constant: 7 * b^2 = TWO_ADIC_ROOT (mod p).
    const cpp_int b(E::EXT_TWO_ADIC_ROOT_VALUE[1]);
    EXPECT_EQ(mod_p(7 * b * b), F::TWO_ADIC_ROOT_VALUE);
}

TEST(QuadraticExtension, Orders) {
    EXPECT_EQ(E::order(), cpp_int(P) * P);
    // p^2 = 0xfffffffe00000002fffffffe00000001 has its top bit at bit 127, so the order needs
    // exactly 128 bits while the characteristic stays p.
    EXPECT_EQ(E::order(), cpp_int("0xfffffffe00000002fffffffe00000001"));
    EXPECT_EQ(msb(E::order()) + 1, 128u);
    EXPECT_EQ(E::characteristic(), cpp_int(P));
}

TEST(QuadraticExtension, BatchInverseMatchesSingle) {
    std::mt19937_64 rng(5);
    for (std::size_t n = 0; n <= 9; ++n) {
        std::vector<E> xs;
        // Odd positions use the non-canonical second component P + i. After the clean run, a zero
        // written as (P, 0) is planted in the middle and must panic.
        for (std::size_t i = 0; i < n; ++i) xs.emplace_back(F(rng()), F(i % 2 ? P + i : rng()));
        const auto inv = E::batch_multiplicative_inverse(xs);
        ASSERT_EQ(inv.size(), n);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(inv[i], xs[i].inverse());
        if (n > 0) {
            xs[n / 2] = E(F(P), F(0));
            expect_panic([&] { (void)E::batch_multiplicative_inverse(xs); }, "Tried to invert zero");
        }
    }
}

TEST(QuadraticExtension, TextAndBytes) {
    // Text is c0 + c1*a with canonical residues; zero components are still printed, and P - 1
    // shows as 18446744069414584320.
    EXPECT_EQ(fmt::format("{}", E(F(3), F(P + 1))), "3 + 1*a");
    EXPECT_EQ(fmt::format("{}", E(F(3), F(0))), "3 + 0*a");
    EXPECT_EQ(fmt::format("{}", E(F(~0ull), F(P - 1))), "4294967294 + 18446744069414584320*a");

    const E x(F(P + 2), F(0x0102030405060708ull));
    // Bytes are c0 then c1, each canonical and little-endian, so P + 2 is written as 2.
    const auto bytes = x.to_bytes();
    const std::array<std::uint8_t, 16> expected = {2, 0, 0, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(E::from_canonical_bytes(bytes).value(), x);
    // A component word of p or more is rejected, in either position.
    std::array<std::uint8_t, 16> bad = expected;
    // p itself in the second word is refused.
    for (int i = 0; i < 8; ++i) bad[8 + i] = static_cast<std::uint8_t>(P >> (8 * i));
    EXPECT_FALSE(E::from_canonical_bytes(bad).has_value());
    bad = expected;
    // An all-0xff first word is 2^64 - 1, which is at least p and is refused.
    for (int i = 0; i < 8; ++i) bad[i] = 0xff;
    EXPECT_FALSE(E::from_canonical_bytes(bad).has_value());
}

TEST(QuadraticExtension, FlattenUnflatten) {
    const std::vector<E> xs = {E(F(1), F(2)), E(F(3), F(4))};
    // flatten interleaves c0 and c1 per element; unflatten pairs them back and drops a trailing
    // odd word.
    const auto flat = flatten(xs);
    EXPECT_EQ(flat, (std::vector<F>{F(1), F(2), F(3), F(4)}));
    EXPECT_EQ(unflatten(flat), xs);
    EXPECT_EQ(unflatten(std::vector<F>{F(1), F(2), F(3)}), std::vector<E>{E(F(1), F(2))});
    EXPECT_TRUE(unflatten(std::vector<F>{}).empty());
}

TEST(ExtensionAlgebra, Arithmetic) {
    using A = ExtensionAlgebra;
    // The algebra's generator b also squares to 7, with components in the extension, so products
    // follow the same e0 e0' + 7 e1 e1' rule over E.
    const A y(E::zero(), E::one());
    EXPECT_EQ(y * y, A(E(F(7), F(0)), E::zero()));

    std::mt19937_64 rng(9);
    auto rand_e = [&] { return E(F(rng()), F(rng())); };
    for (int i = 0; i < 50; ++i) {
        const A a(rand_e(), rand_e()), b(rand_e(), rand_e());
        const E seven(F(7));
        const A c = a * b;
        EXPECT_EQ(c.e0, a.e0 * b.e0 + seven * a.e1 * b.e1);
        EXPECT_EQ(c.e1, a.e0 * b.e1 + a.e1 * b.e0);
        const E s = rand_e();
        // scalar_mul by s must equal multiplication by the single-argument A(s).
        EXPECT_EQ(a.scalar_mul(s), a * A(s));
        EXPECT_EQ((a + b) - b, a);
    }
    EXPECT_EQ(A::one() * A(E(F(5)), E(F(6))), A(E(F(5)), E(F(6))));
}

TEST(ExtensionAlgebra, Text) {
    const ExtensionAlgebra a(E(F(1), F(2)), E(F(3), F(P + 4)));
    // Each E component prints in its own text form, with P + 4 canonicalized to 4, and the second
    // term is written with b^1.
    EXPECT_EQ(fmt::format("{}", a), "(1 + 2*a) + (3 + 4*a)*b^1");
}

}  // namespace
}  // namespace trovek::field::quadratic_extension_test
