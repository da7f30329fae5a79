// Polynomial operations: evaluation, padding, chunks, in-place arithmetic,
// division by a linear factor, selectors, trimming.
#include "trovek/field/polynomial.hpp"

#include <gtest/gtest.h>

#include "trovek/field/batch_util.hpp"
#include "trovek/field/tests/test_support.hpp"

namespace trovek::field {
namespace {

using F = GoldilocksField;
using E = QuadraticExtension;
using P = PolynomialCoeffs<F>;
using testing::expect_panic;
constexpr std::uint64_t ORDER = F::ORDER;

// Builds base-field coefficients from signed integers, mapping a negative c to -|c| (for example
// -6 becomes p - 6), so examples can keep their usual signs.
P poly(std::initializer_list<std::int64_t> cs) {
    std::vector<F> v;
    for (auto c : cs) v.push_back(c >= 0 ? F(static_cast<std::uint64_t>(c)) : -F(static_cast<std::uint64_t>(-c)));
    return P(std::move(v));
}

TEST(Polynomial, Eval) {
    // The empty polynomial evaluates to zero anywhere. 3 + 5*2 + 7*4 = 41, and the same 41 must
    // come back from the copy embedded in the extension.
    EXPECT_EQ(P().eval(F(5)), F::zero());
    EXPECT_EQ(poly({3, 5, 7}).eval(F(2)), F(3 + 5 * 2 + 7 * 4));
    const PolynomialCoeffs<E> pe({E(F(1), F(2)), E(F(3), F(4))});
    const E x(F(5), F(6));
    EXPECT_EQ(pe.eval(x), E(F(1), F(2)) + E(F(3), F(4)) * x);
    EXPECT_EQ(to_extension(poly({3, 5, 7})).eval(E(F(2))), E(F(41)));
}

TEST(Polynomial, Pad) {
    P p = poly({1, 2, 3, 4, 5});
    ASSERT_TRUE(p.pad(5).has_value());
    EXPECT_EQ(p, poly({1, 2, 3, 4, 5}));
    // pad reports a too-short target as an error value and leaves the coefficients unchanged;
    // padded turns that same message into a panic.
    const auto err = p.pad(3);
    ASSERT_FALSE(err.has_value());
    EXPECT_EQ(err.error().message(), "Trying to pad a polynomial of length 5 to a length of 3.");
    EXPECT_EQ(p, poly({1, 2, 3, 4, 5}));
    ASSERT_TRUE(p.pad(7).has_value());
    EXPECT_EQ(p, poly({1, 2, 3, 4, 5, 0, 0}));
    EXPECT_EQ(poly({1}).padded(3), poly({1, 0, 0}));
    expect_panic([] { (void)poly({1, 2, 3, 4, 5}).padded(3); },
                 "Trying to pad a polynomial of length 5 to a length of 3.");
}

TEST(Polynomial, TrimChecked) {
    P p = poly({1, 2, 0, 0});
    // trim_checked(n) succeeds only when n is at most the length and every dropped coefficient is
    // zero; on failure the polynomial is left untouched.
    ASSERT_TRUE(p.trim_checked(2).has_value());
    EXPECT_EQ(p, poly({1, 2}));
    P q = poly({1, 2, 3});
    EXPECT_FALSE(q.trim_checked(4).has_value());  // too short
    EXPECT_FALSE(q.trim_checked(1).has_value());  // drops a non-zero coefficient
    EXPECT_EQ(q, poly({1, 2, 3}));
    // The coefficient word ORDER is zero, so it may be trimmed away.
    P r({F(1), F(ORDER)});  // p is zero
    ASSERT_TRUE(r.trim_checked(1).has_value());
    EXPECT_EQ(r, poly({1}));
}

TEST(Polynomial, Chunks) {
    P p = poly({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Ten coefficients in chunks of four give pieces of 4, 4 and 2; an empty polynomial gives no
    // chunks, and size 0 panics.
    const auto pieces = p.chunks(4);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], poly({0, 1, 2, 3}));
    EXPECT_EQ(pieces[2], poly({8, 9}));
    EXPECT_TRUE(P().chunks(4).empty());
    expect_panic([&] { (void)p.chunks(0); }, "chunk size must be non-zero");
}

TEST(Polynomial, InPlaceArithmetic) {
    P a = poly({1});
    // Adding a longer polynomial grows the left side to that length.
    a += poly({1, 2, 3});
    EXPECT_EQ(a, poly({2, 2, 3}));
    P b = poly({5, 5, 5});
    b -= poly({1});
    EXPECT_EQ(b, poly({4, 5, 5}));
    P c = poly({1});
    // Subtracting a longer one extends with negated coefficients: 1 - (1 + 2X) keeps the zero
    // constant term and -2X, for length 2.
    c -= poly({1, 2});
    EXPECT_EQ(c, poly({0, -2}));
    P d = poly({1, 2});
    d *= F(3);
    EXPECT_EQ(d, poly({3, 6}));
    // Scaling an empty polynomial leaves it empty.
    PolynomialCoeffs<E> e;
    e *= E(F(3));
    EXPECT_TRUE(e.coeffs.empty());
}

TEST(Polynomial, DivideByLinear) {
    // (X - 1)(X - 2)(X - 3) / (X - 1) = X^2 - 5X + 6.
    EXPECT_EQ(poly({-6, 11, -6, 1}).divide_by_linear(F(1)), poly({6, -5, 1}));
    // Division by X - z returns only the quotient, which is one coefficient shorter. A constant or
    // empty polynomial gives the empty quotient, and the remainder is dropped.
    EXPECT_EQ(poly({7}).divide_by_linear(F(3)), P());
    EXPECT_EQ(P().divide_by_linear(F(3)), P());
    // Random extension polynomial: q(X) (X - z) + p(z) = p(X) at random points.
    const auto c = testing::random_ext_elements(9, 31);
    const PolynomialCoeffs<E> p(c);
    const E z(F(17), F(19));
    const auto q = p.divide_by_linear(z);
    ASSERT_EQ(q.len(), 8u);
    // q(x)(x - z) + p(z) = p(x) at random x confirms that the dropped remainder is p(z).
    for (const E x : testing::random_ext_elements(5, 32)) EXPECT_EQ(q.eval(x) * (x - z) + p.eval(z), p.eval(x));
}

TEST(Polynomial, Selector) {
    // selector(n, i) is the length-n vector with a single one at index i; i = n is out of range.
    EXPECT_EQ(PolynomialValues<F>::selector(4, 2).values, (std::vector<F>{F(0), F(0), F(1), F(0)}));
    expect_panic([] { (void)PolynomialValues<F>::selector(4, 4); },
                 "index out of bounds: the len is 4 but the index is 4");
}

TEST(BatchUtil, AddAndMultiply) {
    // The third slot starts at the non-canonical ORDER + 3, so the sums are 5, 7, 9 and the
    // products with 4, 5, 6 are 20, 35, 54.
    std::vector<F> out = {F(1), F(2), F(ORDER + 3)};
    const std::vector<F> a = {F(4), F(5), F(6)};
    batch_add_inplace(out, a);
    EXPECT_EQ(out, (std::vector<F>{F(5), F(7), F(9)}));
    batch_multiply_inplace(out, a);
    EXPECT_EQ(out, (std::vector<F>{F(20), F(35), F(54)}));
    std::vector<F> none;
    // Empty inputs of equal length are accepted.
    batch_multiply_inplace(none, std::vector<F>{});
    std::vector<F> four(4);
    // Lengths 3 and 4 must panic with a message naming both; ADD_FAILURE marks the case where no
    // panic arrives.
    try {
        batch_multiply_inplace(std::span<F>(out), std::span<const F>(four));
        ADD_FAILURE();
    } catch (const platform::Panic& e) {
        EXPECT_NE(e.message().find("both arrays must have the same length"), std::string::npos);
        EXPECT_NE(e.message().find("3"), std::string::npos);
        EXPECT_NE(e.message().find("4"), std::string::npos);
    }
}

}  // namespace
}  // namespace trovek::field
