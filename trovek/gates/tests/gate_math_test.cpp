// Native arithmetic shared by the gates, against independent references:
// Keccak-256 known answers, the coset interpolation sizing table and weights,
// the chunked barycentric sum against naive Lagrange interpolation.
#include <gtest/gtest.h>

#include <random>

#include "platform/testing/expect_panic.hpp"
#include "trovek/gates/coset_interpolation_math.hpp"
#include "trovek/gates/lut.hpp"

namespace {

using platform::testing::expect_panic;
using trovek::field::ExtensionAlgebra;
using trovek::field::GoldilocksField;
using trovek::field::QuadraticExtension;
namespace ci = trovek::gates::coset_interpolation;
namespace lut = trovek::gates::lut;

// Renders bytes in order as two lowercase hex digits each, to match the digest strings below.
std::string hex(const lut::LutHash& h) {
    std::string s;
    for (auto b : h) s += fmt::format("{:02x}", b);
    return s;
}

// Fixed digests for the empty input and for "abc"; the test name separates Keccak-256 from
// SHA3-256. An empty table hashes to the same value as no bytes, so lut_hash adds no prefix or
// length of its own.
TEST(LutHash, KeccakKnownAnswersNotSha3) {
    EXPECT_EQ(hex(lut::keccak256({})), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(hex(lut::keccak256(abc)), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
    EXPECT_EQ(lut::lut_hash({}), lut::keccak256({}));
}

// Each pair becomes two 16-bit little-endian values, input then output: (0x1234, 0xabcd) gives 34
// 12 cd ab. Swapping pairs changes the hash, so order counts. format_lut_hash prints each byte in
// decimal between brackets.
TEST(LutHash, PairsAreLittleEndianInputThenOutput) {
    const std::uint8_t bytes[] = {0x01, 0x00, 0x02, 0x00};
    EXPECT_EQ(lut::lut_hash({{1, 2}}), lut::keccak256(bytes));
    const std::uint8_t wide[] = {0x34, 0x12, 0xcd, 0xab, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(lut::lut_hash({{0x1234, 0xabcd}, {1, 0}}), lut::keccak256(wide));
    EXPECT_NE(lut::lut_hash({{1, 2}, {3, 4}}), lut::lut_hash({{3, 4}, {1, 2}}));
    lut::LutHash h{};
    h[0] = 12;
    h[1] = 255;
    EXPECT_EQ(lut::format_lut_hash(h).substr(0, 12), "[12, 255, 0,");
    EXPECT_EQ(lut::format_lut_hash(h).back(), ']');
}

// One expected shape per row of the table: inputs, then degree, intermediate count and the wire,
// routed-wire and constraint counts.
struct ShapeCase {
    std::size_t bits, max_degree, degree, q, wires, routed, constraints;
};

TEST(CosetInterpolationMath, SizingTable) {
    const ShapeCase cases[] = {
        {1, 2, 2, 0, 11, 9, 4},    {1, 8, 2, 0, 11, 9, 4},    {3, 8, 8, 0, 23, 21, 4},
        {4, 8, 6, 2, 47, 37, 12},  {4, 9, 9, 1, 43, 37, 8},   {5, 8, 8, 4, 87, 69, 20},
        {4, 2, 2, 14, 95, 37, 60}, {4, 16, 16, 0, 39, 37, 4},
    };
    for (const auto& c : cases) {
        const auto s = ci::shape_with_max_degree(c.bits, c.max_degree);
        SCOPED_TRACE(fmt::format("bits {} max {}", c.bits, c.max_degree));
        EXPECT_EQ(s.degree, c.degree);
        EXPECT_EQ(s.num_intermediates(), c.q);
        EXPECT_EQ(s.num_wires(), c.wires);
        EXPECT_EQ(s.num_routed_wires(), c.routed);
        EXPECT_EQ(s.num_constraints(), c.constraints);
        // The chunks cover every point once, in order, chunk 0 with d points.
        std::size_t next = 0;
        for (std::size_t i = 0; i <= s.num_intermediates(); ++i) {
            const auto [a, b] = s.chunk(i);
            EXPECT_EQ(a, next);
            EXPECT_LT(a, b);
            EXPECT_LE(b - a, i == 0 ? s.degree : s.degree - 1);
            next = b;
        }
        EXPECT_EQ(next, s.num_points());
    }
    // For the same shape each extension value takes two wires: point 33–34, value 35–36, two
    // intermediate evals from 37, two products from 41, shifted point 45–46. That matches the 47
    // wires in the table.
    const auto s4 = ci::shape_with_max_degree(4, 8);
    EXPECT_EQ(s4.wire_evaluation_point(), 33u);
    EXPECT_EQ(s4.wire_evaluation_value(), 35u);
    EXPECT_EQ(s4.wire_intermediate_eval(0), 37u);
    EXPECT_EQ(s4.wire_intermediate_prod(0), 41u);
    EXPECT_EQ(s4.wire_shifted_evaluation_point(), 45u);
}

// max_degree below 2 is refused, as are subgroups larger than the field's two-adicity and zero
// subgroup bits.
TEST(CosetInterpolationMath, SizingFailures) {
    expect_panic([] { ci::shape_with_max_degree(3, 1); }, "need at least quadratic constraints");
    expect_panic([] { ci::shape_with_max_degree(3, 0); }, "need at least quadratic constraints");
    expect_panic([] { ci::shape_with_max_degree(33, 8); }, "assertion failed: n_log <= Self::TWO_ADICITY");
    expect_panic([] { ci::shape_with_max_degree(0, 8); }, "assertion failed: subgroup_bits >= 1");
}

// Fixed canonical weights for 1 and 3 bits, then for 1 to 6 bits a check that weight i equals the
// i-th subgroup element times the inverse of the subgroup size.
TEST(CosetInterpolationMath, WeightsAreOmegaPowersOverN) {
    auto canon = [](const std::vector<GoldilocksField>& v) {
        std::vector<std::uint64_t> out;
        for (auto x : v) out.push_back(x.canonical());
        return out;
    };
    EXPECT_EQ(canon(ci::subgroup_barycentric_weights(1)),
              (std::vector<std::uint64_t>{9223372034707292161ull, 9223372034707292160ull}));
    EXPECT_EQ(canon(ci::subgroup_barycentric_weights(3)),
              (std::vector<std::uint64_t>{16140901060737761281ull, 2097152ull, 35184372088832ull, 137438953440ull,
                                          2305843008676823040ull, 18446744069412487169ull, 18446708885042495489ull,
                                          18446743931975630881ull}));
    for (std::size_t b = 1; b <= 6; ++b) {
        const auto w = ci::subgroup_barycentric_weights(b);
        const auto domain = GoldilocksField::power_of_two_subgroup(b);
        const auto n_inv = GoldilocksField(domain.size()).inverse();
        for (std::size_t i = 0; i < domain.size(); ++i) EXPECT_EQ(w[i], domain[i] * n_inv);
    }
}

// sum_i v_i prod_{j != i} (x - x_j) / (x_i - x_j), straight from the definition.
QuadraticExtension naive_lagrange(const std::vector<GoldilocksField>& xs, const std::vector<QuadraticExtension>& vs,
                                  QuadraticExtension x) {
    // Quadratic in the number of points, and it needs distinct xs because each pairwise difference
    // is inverted.
    QuadraticExtension sum = QuadraticExtension::zero();
    for (std::size_t i = 0; i < xs.size(); ++i) {
        QuadraticExtension term = vs[i];
        for (std::size_t j = 0; j < xs.size(); ++j) {
            if (j == i) continue;
            term = term * (x - QuadraticExtension(xs[j])) * (xs[i] - xs[j]).inverse();
        }
        sum = sum + term;
    }
    return sum;
}

// Seed 7 keeps runs reproducible. Dividing the point by the shift lets the subgroup-domain fold
// evaluate the interpolant on the coset shift * domain, which the naive form checks directly.
TEST(CosetInterpolationMath, ChunkedSumEqualsNaiveLagrange) {
    std::mt19937_64 rng(7);
    auto rnd = [&] { return GoldilocksField(rng()); };
    for (std::size_t b = 1; b <= 4; ++b) {
        for (std::size_t max_degree : {2, 3, 5, 8}) {
            const auto s = ci::shape_with_max_degree(b, max_degree);
            const auto weights = ci::subgroup_barycentric_weights(b);
            const auto domain = GoldilocksField::power_of_two_subgroup(b);
            const GoldilocksField shift = rnd();
            std::vector<GoldilocksField> coset;
            std::vector<QuadraticExtension> values;
            for (auto d : domain) {
                coset.push_back(shift * d);
                values.emplace_back(rnd(), rnd());
            }
            const QuadraticExtension point(rnd(), rnd());
            const QuadraticExtension x = point * shift.inverse();
            // Evaluation 0 and product 1 are the neutral start of the chunk fold. Each chunk folds
            // into the running pair in order.
            auto [eval, prod] = std::pair{QuadraticExtension::zero(), QuadraticExtension::one()};
            // Algebra form on (value, 0) components tracks the field form in component 0.
            auto [aeval, aprod] = std::pair{ExtensionAlgebra::zero(), ExtensionAlgebra::one()};
            for (std::size_t c = 0; c <= s.num_intermediates(); ++c) {
                const auto [a, e] = s.chunk(c);
                const auto n = e - a;
                std::tie(eval, prod) = ci::partial_interpolate(std::span(domain).subspan(a, n),
                                                               std::span(values).subspan(a, n),
                                                               std::span(weights).subspan(a, n), x, eval, prod);
                std::vector<ExtensionAlgebra> avals;
                for (std::size_t k = a; k < e; ++k) avals.emplace_back(values[k]);
                std::tie(aeval, aprod) = ci::partial_interpolate_ext_algebra(
                    std::span(domain).subspan(a, n), avals, std::span(weights).subspan(a, n), ExtensionAlgebra(x),
                    aeval, aprod);
            }
            EXPECT_EQ(eval, naive_lagrange(coset, values, point)) << b << " " << max_degree;
            // Values embedded as (v, 0) in the algebra must reproduce the field result in e0 and
            // leave e1 zero.
            EXPECT_EQ(aeval.e0, eval);
            EXPECT_EQ(aeval.e1, QuadraticExtension::zero());
        }
    }
}

// An empty domain hits the assertion. Weights shorter than the domain panic too, and only the
// panic type is checked.
TEST(CosetInterpolationMath, EmptyOrMismatchedSlicesPanic) {
    const std::vector<GoldilocksField> d{GoldilocksField(1)};
    const std::vector<QuadraticExtension> v{QuadraticExtension::one()};
    const std::vector<GoldilocksField> none;
    const auto z = QuadraticExtension::zero();
    expect_panic([&] { ci::partial_interpolate(none, {}, none, z, z, z); }, "assertion failed: !domain.is_empty()");
    EXPECT_THROW(ci::partial_interpolate(d, v, none, z, z, z), platform::Panic);
}

}  // namespace
