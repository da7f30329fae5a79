// Polynomial-batch commitments: every leaf against direct Horner evaluation
// at g w^rev(j), the cap against a tree built from those rows, salts, row
// access, and the misuse failures.
#include "trovek/fri/oracle.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/testing/expect_panic.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/fri/tests/fri_fixture.hpp"
#include "trovek/util/bits.hpp"

namespace {

using namespace trovek;
using field::GoldilocksField;
using field::PolynomialCoeffs;
using field::PolynomialValues;
using fri::oracle::PolynomialBatch;
using plonk::config::Blake3GoldilocksConfig;
using plonk::config::PoseidonGoldilocksConfig;
using util::timing::TimingTree;

// Seeding a fresh generator on every call makes equal seeds give equal polynomials, so each test
// is reproducible.
std::vector<PolynomialCoeffs<GoldilocksField>> random_polys(std::size_t count, std::size_t len, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    return fri::testing::random_polys(count, len, rng);
}

// A deterministic salt source: column s holds 1000 s + i.
fri::oracle::SaltSource counting_salt() {
    // The shared counter makes every copy of the lambda advance the same sequence. Call s returns
    // a column whose entry i is 1000 s + i, so a salt value identifies both its column and its
    // row.
    auto next = std::make_shared<std::uint64_t>(0);
    return [next](std::size_t n) {
        std::vector<GoldilocksField> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = GoldilocksField(1000 * *next + i);
        ++*next;
        return v;
    };
}

template <class C>
class BatchTest : public ::testing::Test {};
using Configs = ::testing::Types<PoseidonGoldilocksConfig, Blake3GoldilocksConfig>;
// Every TYPED_TEST below runs once with the Poseidon config and once with the Blake3 config.
TYPED_TEST_SUITE(BatchTest, Configs);

// Covers both blinding settings and rate_bits 1 and 3, with 5 polynomials of 16 coefficients and
// cap height 2.
TYPED_TEST(BatchTest, LeavesAreHornerValuesInBitReversedOrder) {
    using H = typename TypeParam::Hasher;
    for (const bool blinding : {false, true}) {
        for (const std::size_t rate_bits : {1, 3}) {
            const std::size_t degree_bits = 4, k = 5;
            const auto polys = random_polys(k, std::size_t{1} << degree_bits, 7 + rate_bits);
            TimingTree timing;
            const auto batch = PolynomialBatch<TypeParam>::from_coeffs(polys, rate_bits, blinding, 2, timing, nullptr,
                                                                       counting_salt());
            // With rate_bits 3, lde_bits is 7 and the tree has 128 leaves.
            const std::size_t lde_bits = degree_bits + rate_bits, n = std::size_t{1} << lde_bits;
            ASSERT_EQ(batch.merkle_tree.leaves.size(), n);
            EXPECT_EQ(batch.degree_bits, degree_bits);
            const GoldilocksField w = GoldilocksField::root_of_unity(lde_bits);
            std::vector<std::vector<GoldilocksField>> expected(n);
            for (std::size_t j = 0; j < n; ++j) {
                // Leaf j holds LDE row rev(j); for example, with lde_bits 5, leaf 1 is row 16.
                const std::size_t row = util::reverse_bits(j, lde_bits);
                const GoldilocksField x = GoldilocksField::coset_shift() * w.exp_u64(row);
                for (const auto& p : polys) {
                    GoldilocksField acc = GoldilocksField::zero();
                    // Horner's rule from the highest coefficient gives an independent reference
                    // for the batch's LDE.
                    for (std::size_t c = p.len(); c-- > 0;) acc = acc * x + p.coeffs[c];
                    expected[j].push_back(acc);
                }
                if (blinding) {
                    // Each of the 4 salt columns is appended after the polynomial values and
                    // indexed by the natural row, which the counting source makes checkable.
                    for (std::uint64_t s = 0; s < 4; ++s) expected[j].push_back(GoldilocksField(1000 * s + row));
                }
                const auto leaf = batch.merkle_tree.leaves[j];
                ASSERT_EQ(std::vector<GoldilocksField>(leaf.begin(), leaf.end()), expected[j]) << j;
                // Row access in natural order, salt left out.
                const auto values = batch.get_lde_values(row, 1);
                // A step of 1 addresses rows in natural order, and only the k polynomial values
                // come back.
                EXPECT_TRUE(std::equal(values.begin(), values.end(), expected[j].begin(), expected[j].begin() + k));
                EXPECT_EQ(values.size(), k);
            }
            // The cap is rebuilt from the expected rows at the same cap height, which checks the
            // hashing as well as the leaf contents.
            const auto reference = hash::merkle_tree::MerkleTree<H>::new_tree(expected, 2);
            EXPECT_EQ(batch.merkle_tree.cap, reference.cap);
        }
    }
}

TYPED_TEST(BatchTest, SaltChangesTheCapButNotTheRows) {
    const auto polys = random_polys(3, 8, 1);
    TimingTree timing;
    // No salt source is passed here, so two blinded commitments of the same polynomials are
    // expected to differ in their caps.
    const auto a = PolynomialBatch<TypeParam>::from_coeffs(polys, 2, true, 1, timing, nullptr);
    const auto b = PolynomialBatch<TypeParam>::from_coeffs(polys, 2, true, 1, timing, nullptr);
    const auto plain = PolynomialBatch<TypeParam>::from_coeffs(polys, 2, false, 1, timing, nullptr);
    EXPECT_NE(a.merkle_tree.cap, b.merkle_tree.cap);
    EXPECT_EQ(a.merkle_tree.leaves[0].size(), 3u + 4u);
    EXPECT_EQ(plain.merkle_tree.leaves[0].size(), 3u);
    // 8 coefficients at rate_bits 2 give 32 LDE rows; none of them may depend on salting.
    for (std::size_t i = 0; i < 32; ++i) {
        const auto ra = a.get_lde_values(i, 1), rb = b.get_lde_values(i, 1), rp = plain.get_lde_values(i, 1);
        EXPECT_TRUE(std::equal(ra.begin(), ra.end(), rb.begin(), rb.end()));
        EXPECT_TRUE(std::equal(ra.begin(), ra.end(), rp.begin(), rp.end()));
    }
}

TYPED_TEST(BatchTest, FromValuesLivesOnTheShiftedCoset) {
    // Values at w_n^i in, values of the same polynomial at g w_n^i out.
    const std::size_t degree_bits = 3, rate_bits = 2, n = 8;
    const auto polys = random_polys(2, n, 3);
    std::vector<PolynomialValues<GoldilocksField>> values;
    // fft turns each coefficient vector into values at the subgroup points, which is the form
    // from_values accepts.
    for (const auto& p : polys) values.push_back(p.fft());
    TimingTree timing;
    // The root table is sized for the LDE, 8 << 2 = 32 points.
    const auto root_table = field::fft_root_table<GoldilocksField>(n << rate_bits);
    const auto batch = PolynomialBatch<TypeParam>::from_values(values, rate_bits, false, 0, timing, &root_table);
    // from_values must recover exactly the original coefficients.
    EXPECT_EQ(batch.polynomials, polys);
    const GoldilocksField wn = GoldilocksField::root_of_unity(degree_bits);
    for (std::size_t i = 0; i < n; ++i) {
        const GoldilocksField x = GoldilocksField::coset_shift() * wn.exp_u64(i);
        // A step of 4 in a 32-point LDE lands on g * w_32^(4i), which equals g * w_8^i.
        const auto row = batch.get_lde_values(i, std::size_t{1} << rate_bits);
        EXPECT_EQ(row[0], polys[0].eval(x));
        EXPECT_EQ(row[1], polys[1].eval(x));
        // The packed accessor at index 4i with step 1 must return the same row.
        EXPECT_EQ(batch.get_lde_values_packed(i * 4, 1), std::vector<GoldilocksField>(row.begin(), row.end()));
    }
    // Position 0 is g whatever the step.
    EXPECT_EQ(batch.get_lde_values(0, 5)[0], polys[0].eval(GoldilocksField::coset_shift()));
}

TYPED_TEST(BatchTest, ConstantPolynomial) {
    TimingTree timing;
    const auto batch = PolynomialBatch<TypeParam>::from_coeffs(
        {PolynomialCoeffs<GoldilocksField>({GoldilocksField(42)})}, 3, false, 0, timing, nullptr);
    // 1 coefficient at rate_bits 3 gives 8 leaves, each holding the constant 42.
    ASSERT_EQ(batch.merkle_tree.leaves.size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) {
        const auto leaf = batch.merkle_tree.leaves[j];
        EXPECT_EQ(std::vector<GoldilocksField>(leaf.begin(), leaf.end()), std::vector<GoldilocksField>{GoldilocksField(42)});
    }
    EXPECT_EQ(batch.degree_bits, 0u);
}

TYPED_TEST(BatchTest, MisuseIsInternalFailure) {
    using platform::testing::expect_panic;
    using B = PolynomialBatch<TypeParam>;
    TimingTree timing;
    // An empty polynomial list fails when the first polynomial's length is read.
    expect_panic([&] { (void)B::from_coeffs({}, 1, false, 0, timing, nullptr); },
                 "index out of bounds: the len is 0 but the index is 0");
    auto uneven = random_polys(2, 4, 1);
    // Makes the two lengths 4 and 3.
    uneven[1].coeffs.pop_back();
    expect_panic([&] { (void)B::from_coeffs(uneven, 1, false, 0, timing, nullptr); },
                 "Polynomial degrees inconsistent");
    expect_panic([&] { (void)B::from_coeffs(random_polys(1, 6, 1), 1, false, 0, timing, nullptr); },
                 "Not a power of two: 6");
    // 4 coefficients at rate_bits 1 give 8 leaves, so the cap height may be at most 3.
    expect_panic([&] { (void)B::from_coeffs(random_polys(1, 4, 1), 1, false, 4, timing, nullptr); },
                 "cap_height=4 should be at most log2(leaves.len())=3");
    const auto batch = B::from_coeffs(random_polys(1, 4, 1), 1, false, 0, timing, nullptr);
    // With 8 rows, index 4 with step 2 addresses row 8, one past the end.
    expect_panic([&] { (void)batch.get_lde_values(4, 2); }, "index out of bounds: the len is 8 but the index is 8");
}

TEST(BitReversedRowsTest, MatchesNaiveTransposeAndReversal) {
    // log_n 0 checks the single-row case, where bit reversal is the identity.
    for (const std::size_t log_n : {0, 3, 9}) {
        const std::size_t n = std::size_t{1} << log_n;
        fri::oracle::detail::LdeColumns cols(7, n);
        for (std::size_t c = 0; c < 7; ++c) {
            // Cell values c * 100000 + i are unique for every n used here, so any misplaced cell
            // fails.
            for (std::size_t i = 0; i < n; ++i) cols.column(c)[i] = GoldilocksField(c * 100000 + i);
        }
        const auto rows = fri::oracle::detail::bit_reversed_rows(cols);
        ASSERT_EQ(rows.size(), n);
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t c = 0; c < 7; ++c) EXPECT_EQ(rows[j][c], cols.column(c)[util::reverse_bits(j, log_n)]);
        }
    }
}

}  // namespace
