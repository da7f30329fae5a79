/*
 * Tests the partial-product helpers: running products, per-chunk products, and check terms that
 * must all vanish for a witness built by the first two helpers and expose a wrong accumulator.
 */
#include "trovek/util/partial_products.hpp"

#include <gtest/gtest.h>

#include "platform/testing/expect_panic.hpp"

namespace trovek::util::partial_products {
namespace {

using F = field::GoldilocksField;
using E = field::QuadraticExtension;

using platform::testing::expect_panic;

TEST(PartialProducts, RunningProducts) {
    const F z(2), a(3), b(5), c(7);
    const std::vector<F> q = {a, b, c};
    // With z = 2 and quotients 3, 5, 7 the list is 6, 30, 210, the last being Z(g x).
    EXPECT_EQ(partial_products_and_z_gx<F>(z, q), (std::vector<F>{z * a, z * a * b, z * a * b * c}));
    expect_panic([] { (void)partial_products_and_z_gx<F>(F(1), {}); },
                 "assertion failed: !quotient_chunk_products.is_empty()");
}

TEST(PartialProducts, QuotientChunkProducts) {
    const std::vector<F> v = {F(1), F(2), F(3), F(4), F(5), F(6), F(7)};
    // Seven values in chunks of 3: 1*2*3 = 6, 4*5*6 = 120, and the short chunk 7.
    EXPECT_EQ(quotient_chunk_products<F>(v, 3), (std::vector<F>{F(6), F(120), F(7)}));
    EXPECT_EQ(quotient_chunk_products<F>(v, 7), (std::vector<F>{F(5040)}));
    expect_panic([] { (void)quotient_chunk_products<F>({}, 3); }, "assertion failed: !quotient_values.is_empty()");
    expect_panic([&] { (void)quotient_chunk_products<F>(v, 0); }, "chunk size must be non-zero");
}

// A consistent witness makes every term zero; any other accumulator shows up.
TEST(PartialProducts, CheckTerms) {
    const std::vector<E> num = {E(F(2), F(1)), E(F(3)), E(F(5)), E(F(7), F(2)), E(F(11)), E(F(13)), E(F(17), F(4))};
    const std::vector<E> den = {E(F(19)), E(F(23), F(3)), E(F(29)), E(F(31)), E(F(37), F(1)), E(F(41)), E(F(43))};
    // Quotients per chunk of 3: prod(num) / prod(den).
    std::vector<E> quotients;
    // Per-element quotients chunked by 3 give prod(num chunk) / prod(den chunk), which is what
    // makes each check term vanish.
    for (std::size_t i = 0; i < 7; ++i) quotients.push_back(num[i] / den[i]);
    const auto chunks = quotient_chunk_products<E>(quotients, 3);
    ASSERT_EQ(chunks.size(), 3u);
    const E z_x(F(9), F(8));
    const auto acc = partial_products_and_z_gx<E>(z_x, chunks);
    // The last accumulator is Z(g x); the rest are the partials.
    const std::vector<E> partials(acc.begin(), acc.end() - 1);
    const E z_gx = acc.back();
    const auto terms = check_partial_products<E>(num, den, partials, z_x, z_gx, 3);
    ASSERT_EQ(terms.size(), 3u);
    for (const E t : terms) EXPECT_EQ(t, E::zero());
    // Term k = prev * prod(num chunk) - next * prod(den chunk).
    const auto bad = check_partial_products<E>(num, den, partials, z_x, z_gx + E::one(), 3);
    // Only the last term uses z_gx: raising next by one changes term 2 by -prod(den chunk 2), and
    // that chunk holds just den[6].
    EXPECT_EQ(bad[2], -(den[6]));
    // Base-field form.
    const std::vector<F> fn = {F(1), F(2)}, fd = {F(1), F(2)};
    // Two values in one chunk of 2 with no partials: 5*2 - 5*2 = 0.
    EXPECT_EQ(check_partial_products<F>(fn, fd, {}, F(5), F(5), 2), std::vector<F>{F(0)});

    const std::vector<E> three_partials(3, E::one());
    // Three partials give four pairs against three chunks, so the counts disagree.
    EXPECT_THROW((void)check_partial_products<E>(num, den, three_partials, z_x, z_gx, 3), platform::Panic);
    expect_panic([&] { (void)check_partial_products<E>(num, den, partials, z_x, z_gx, 0); },
                 "chunk size must be non-zero");
}

}  // namespace
}  // namespace trovek::util::partial_products
