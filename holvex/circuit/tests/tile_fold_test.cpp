// Transcript fold: the reference against a plain triple loop written here, and
// the AVX2 kernel against the reference over many tile shapes.
#include "holvex/circuit/tile_fold.hpp"

#include <random>

#include <gtest/gtest.h>

#include "platform/panic.hpp"

namespace holvex::circuit::tile_fold {
namespace {

using Matrix = std::vector<std::vector<std::int8_t>>;

// Fills a rows x k matrix with uniform values in [lo, hi]; the default range stops at -127, so
// only callers that pass -128 reach the full int8 range.
Matrix random_matrix(std::size_t rows, std::size_t k, std::mt19937& rng, int lo = -127, int hi = 127) {
    std::uniform_int_distribution<int> dist(lo, hi);
    Matrix m(rows, std::vector<std::int8_t>(k));
    for (auto& row : m)
        for (auto& v : row) v = static_cast<std::int8_t>(dist(rng));
    return m;
}

// Row pointers in row order, for the span-of-pointers interface; they stay valid only while m
// lives and its rows are not resized.
std::vector<const std::int8_t*> pointers(const Matrix& m) {
    std::vector<const std::int8_t*> p;
    for (const auto& row : m) p.push_back(row.data());
    return p;
}

// The definition, with 64-bit sums reduced modulo 2^32 at every chunk end.
Transcript triple_loop(const Matrix& a, const Matrix& bt, std::size_t k, std::size_t rank) {
    Transcript t{};
    // Per-cell sums carry over from chunk to chunk, so the XOR for chunk c uses each cell's sum
    // over positions 0 to c*rank-1, not just the chunk's own positions.
    std::vector<std::int64_t> acc(a.size() * bt.size(), 0);
    // Only whole chunks count: k = 17*16+5 with rank 16 gives 17 chunks and ignores the last 5
    // positions, and k < rank gives no chunk and an all-zero transcript.
    for (std::size_t c = 1; c <= k / rank; ++c) {
        std::uint32_t x = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::size_t j = 0; j < bt.size(); ++j) {
                for (std::size_t p = (c - 1) * rank; p < c * rank; ++p) acc[i * bt.size() + j] += a[i][p] * bt[j][p];
                // Truncating the int64 sum to its low 32 bits gives the same word as the
                // reference's wrapping uint32 accumulation.
                x ^= static_cast<std::uint32_t>(acc[i * bt.size() + j]);
            }
        }
        // Chunk c lands in word (c-1) mod 16, so chunks 1 and 17 both update word 0.
        std::uint32_t& wd = t[(c - 1) % 16];
        // Rotating left by 13 before the XOR keeps an earlier chunk's value in the word, moved to
        // other bit positions.
        wd = ((wd << 13) | (wd >> 19)) ^ x;
    }
    return t;
}

TEST(TileFold, ReferenceMatchesTripleLoop) {
    std::mt19937 rng(1);
    // Shapes {h, w, k, rank}: 100/8 leaves 4 positions over, {1, 1, 7, 8} has no chunk at all, and
    // 17*16+5 over 16 gives 17 chunks, one more than the transcript's 16 words.
    for (auto [h, w, k, rank] : std::vector<std::array<std::size_t, 4>>{
             {4, 8, 256, 16}, {3, 5, 100, 8}, {2, 2, 40, 2}, {1, 1, 7, 8}, {6, 4, 17 * 16 + 5, 16}}) {
        const Matrix a = random_matrix(h, k, rng), bt = random_matrix(w, k, rng);
        EXPECT_EQ(fold_tile_reference(pointers(a), pointers(bt), k, rank), triple_loop(a, bt, k, rank));
    }
}

TEST(TileFold, WideOperandsUseTheInt16Reference) {
    std::mt19937 rng(2);
    // Values in [-191, 190] do not fit int8, so only the int16 overload can take them; the largest
    // product, 191*191 = 36481, still fits int.
    std::uniform_int_distribution<int> dist(-191, 190);
    const std::size_t h = 3, w = 2, k = 64, rank = 16;
    std::vector<std::vector<std::int16_t>> a(h, std::vector<std::int16_t>(k)), bt(w, std::vector<std::int16_t>(k));
    for (auto* m : {&a, &bt})
        for (auto& row : *m)
            for (auto& v : row) v = static_cast<std::int16_t>(dist(rng));
    std::vector<const std::int16_t*> pa, pb;
    for (auto& r : a) pa.push_back(r.data());
    for (auto& r : bt) pb.push_back(r.data());
    Transcript expected{};
    std::vector<std::int64_t> acc(h * w, 0);
    for (std::size_t c = 1; c <= k / rank; ++c) {
        std::uint32_t x = 0;
        for (std::size_t i = 0; i < h; ++i)
            for (std::size_t j = 0; j < w; ++j) {
                for (std::size_t p = (c - 1) * rank; p < c * rank; ++p) acc[i * w + j] += a[i][p] * bt[j][p];
                x ^= static_cast<std::uint32_t>(acc[i * w + j]);
            }
        // Folds through the library's fold_word with the 1-based chunk number, so this checks the
        // int16 accumulation and leaves the fold formula to the int8 test.
        fold_word(expected, c, x);
    }
    EXPECT_EQ(fold_tile_reference(pa, pb, k, rank), expected);
}

TEST(TileFold, EdgeCases) {
    std::mt19937 rng(3);
    const Matrix a = random_matrix(2, 40, rng), bt = random_matrix(2, 40, rng);
    // k < rank: nothing is folded.
    EXPECT_EQ(fold_tile_reference(pointers(a), pointers(bt), 40, 64), Transcript{});
    // One chunk of a 2 x 2 tile: word 0 is the XOR of the four sums.
    Transcript one = fold_tile_reference(pointers(a), pointers(bt), 40, 32);
    // 40/32 gives one chunk of 32 positions; each sum is at most 32*127*127 = 516128 in size,
    // which fits int32.
    std::uint32_t x = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            std::int32_t s = 0;
            for (int p = 0; p < 32; ++p) s += a[i][p] * bt[j][p];
            x ^= static_cast<std::uint32_t>(s);
        }
    EXPECT_EQ(one[0], x);
    // With a single chunk only word 0 is touched; the other 15 keep their initial zero.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(one[i], 0u);
    // Chunk 17 folds into word 0 again, rotated first.
    const Matrix a1 = random_matrix(1, 17, rng), b1 = random_matrix(1, 17, rng);
    // Rank 1 over 17 positions gives 17 chunks: chunk 1 sets word 0 to s1 (rotating zero gives
    // zero), and chunk 17 rotates it and XORs in the running sum of all 17 products.
    Transcript t = fold_tile_reference(pointers(a1), pointers(b1), 17, 1);
    EXPECT_EQ(t, triple_loop(a1, b1, 17, 1));
    const std::uint32_t s1 = static_cast<std::uint32_t>(a1[0][0] * b1[0][0]);
    std::uint32_t s17 = 0;
    // Summing uint32 casts of the products equals the 32-bit wrapping sum the reference keeps.
    for (int p = 0; p < 17; ++p) s17 += static_cast<std::uint32_t>(a1[0][p] * b1[0][p]);
    EXPECT_EQ(t[0], ((s1 << 13) | (s1 >> 19)) ^ s17);
    // Transcript{x} sets word 0 only, and its bytes come out least significant first: 0x04030201
    // gives 1, 2, 3, 4 at indices 0 to 3.
    EXPECT_EQ(transcript_bytes(Transcript{0x04030201u})[0], 1);
    EXPECT_EQ(transcript_bytes(Transcript{0x04030201u})[3], 4);
}

// Each SIMD kernel against the reference over tile shapes that reach every
// row block and column padding of the kernels, and over the extreme values.
class SimdKernel : public ::testing::TestWithParam<Kernel> {};

TEST_P(SimdKernel, IsBitIdenticalToTheReference) {
    const Kernel kernel = GetParam();
    // Skipping rather than failing lets the suite pass on CPUs without the instruction sets.
    if (!kernel_available(kernel)) {
        GTEST_SKIP() << "this CPU lacks " << (kernel == Kernel::Avx2 ? "AVX2" : "AVX-512 F/BW/VNNI");
    }
    std::mt19937 rng(4);
    // Heights and widths sit on and on either side of multiples of 8 and 16, the column counts
    // vector_columns pads to.
    for (std::size_t h : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 15u, 16u, 17u, 31u}) {
        for (std::size_t w : {1u, 7u, 8u, 9u, 16u, 17u, 24u, 32u, 33u}) {
            // 131/8 leaves 3 positions over, 80/128 gives no chunk, 600/4 gives 150 chunks that
            // wrap the 16 words many times, and rank 2 is not a multiple of 4, so effective_kernel
            // falls back to Scalar.
            for (auto [k, rank] : std::vector<std::pair<std::size_t, std::size_t>>{{256, 32}, {131, 8}, {80, 128}, {600, 4}, {40, 2}}) {
                // Extreme values too: -127 and 127 give the largest pair sums.
                const Matrix a = random_matrix(h, k, rng), bt = random_matrix(w, k, rng);
                const auto pa = pointers(a), pb = pointers(bt);
                // fast packs the columns for the kernel under test, while slow keeps only the row
                // pointers.
                const ColumnTile fast(pb, k, rank, kernel);
                const ColumnTile slow(pb, k, rank, Kernel::Scalar);
                const Transcript ref = fold_tile_reference(pa, pb, k, rank);
                // Three paths must agree: row pointers with a packed column tile (fold_tile builds
                // the RowTile), an explicitly built RowTile, and a scalar column tile.
                ASSERT_EQ(fold_tile(pa, fast, k, rank), ref) << h << "x" << w << " k=" << k << " r=" << rank;
                ASSERT_EQ(fold_tile(RowTile(pa, k, rank, kernel), fast, k, rank), ref);
                ASSERT_EQ(fold_tile(pa, slow, k, rank), ref);
            }
        }
    }
    // All entries at the extremes of the range.
    const std::size_t k = 64, rank = 16;
    // Rows at -127 against columns at 127, plus column 3 at -127, give the products -16129 and
    // +16129 at every position over 64/16 = 4 chunks.
    Matrix a(4, std::vector<std::int8_t>(k, -127)), bt(8, std::vector<std::int8_t>(k, 127));
    bt[3].assign(k, -127);
    const ColumnTile fast(pointers(bt), k, rank, kernel);
    EXPECT_EQ(fold_tile(pointers(a), fast, k, rank), triple_loop(a, bt, k, rank));
}

// The name generator turns each Kernel value into a readable test-name suffix.
INSTANTIATE_TEST_SUITE_P(TileFold, SimdKernel, ::testing::Values(Kernel::Avx2, Kernel::Avx512Vnni),
                         [](const auto& info) { return info.param == Kernel::Avx2 ? "Avx2" : "Avx512Vnni"; });

TEST(TileFold, VnniKernelTakesEveryInt8Value) {
    if (!kernel_available(Kernel::Avx512Vnni)) GTEST_SKIP() << "this CPU lacks AVX-512 F/BW/VNNI";
    // -128 lies outside the AVX2 range; long chunks of it wrap the 32-bit sums.
    std::mt19937 rng(5);
    // Two chunks of 2048 positions each; with row 0 and column 0 at -128, cell (0,0) gains
    // 2048*16384 = 33554432 per chunk.
    const std::size_t k = 4096, rank = 2048;
    Matrix a = random_matrix(16, k, rng, -128, 127), bt = random_matrix(16, k, rng, -128, 127);
    a[0].assign(k, -128);
    bt[0].assign(k, -128);
    // Column 1 at 127 against row 0 at -128 gives the most negative product, -16256, at every
    // position.
    bt[1].assign(k, 127);
    const ColumnTile fast(pointers(bt), k, rank, Kernel::Avx512Vnni);
    EXPECT_EQ(fold_tile(pointers(a), fast, k, rank), triple_loop(a, bt, k, rank));
}

TEST(TileFold, TilesOfDifferentKernelsOrShapesAreRefused) {
    if (!kernel_available(Kernel::Avx2)) GTEST_SKIP() << "this CPU lacks AVX2";
    std::mt19937 rng(6);
    const Matrix a = random_matrix(2, 64, rng), bt = random_matrix(2, 64, rng);
    const ColumnTile cols(pointers(bt), 64, 16, Kernel::Avx2);
    // The kernels differ: Scalar for the rows against AVX2 for the columns.
    EXPECT_THROW(fold_tile(RowTile(pointers(a), 64, 16, Kernel::Scalar), cols, 64, 16), platform::Panic);
    // A RowTile prepared with k = 32 has folded length 32, against the column tile's 64.
    EXPECT_THROW(fold_tile(RowTile(pointers(a), 32, 16, Kernel::Avx2), cols, 64, 16), platform::Panic);
    // The RowTile built from k = 48 and rank 16 has folded length 48, which does not match the
    // column tile's 64.
    EXPECT_THROW(fold_tile(pointers(a), cols, 48, 16), platform::Panic);
}

// The AVX-512 packing against the reference: rows and words in partial and
// whole blocks of 16, padding to the kernels' widths and to none, both
// offsets; the row sums over chunks shorter and longer than a block, with
// sums that wrap.
TEST(TilePacking, Avx512IsByteIdenticalToTheReference) {
    if (!kernel_available(Kernel::Avx512Vnni)) {
        GTEST_SKIP() << "this CPU lacks AVX-512 F/BW/VNNI";
    }
    std::mt19937 rng(7);
    for (std::size_t n : {0u, 1u, 5u, 15u, 16u, 17u, 31u, 32u, 40u}) {
        for (std::size_t quads : {1u, 3u, 15u, 16u, 17u, 64u, 100u}) {
            Matrix m = random_matrix(n, 4 * quads, rng, -128, 127);
            const auto p = pointers(m);
            // Padding to n itself, to a multiple of 8 and to a multiple of 16; for n = 0 all three
            // are 0 and both buffers are empty.
            for (const std::size_t pad : {n, (n + 7) / 8 * 8, (n + 15) / 16 * 16}) {
                for (const std::uint32_t offset : {0u, 0x80808080u}) {
                    // The buffers start with different bytes, 1 and 2, so any byte that one packer
                    // leaves unwritten makes them differ.
                    std::vector<std::int8_t> ref(4 * quads * pad, 1), fast(ref.size(), 2);
                    detail::pack_words_reference(p.data(), n, pad, quads, offset, ref.data());
                    detail::pack_words_avx512(p.data(), n, pad, quads, offset, fast.data());
                    ASSERT_EQ(fast, ref) << n << " rows padded to " << pad << ", " << quads << " words";
                }
            }
            std::vector<std::int8_t> packed(4 * quads * n);
            detail::pack_words_reference(p.data(), n, n, quads, 0, packed.data());
            // chunks = quads / per_chunk drops leftover words: 17 words at 16 per chunk give 1
            // chunk, and 1 word at 3 per chunk gives none, so the buffers are empty.
            for (const std::size_t per_chunk : {std::size_t{1}, std::size_t{3}, std::size_t{16}, quads}) {
                const std::size_t chunks = quads / per_chunk;
                std::vector<std::uint32_t> ref(chunks * n, 1), fast(ref.size(), 2);
                detail::chunk_corrections_reference(packed.data(), n, per_chunk, chunks, ref.data());
                detail::chunk_corrections_avx512_vnni(packed.data(), n, per_chunk, chunks, fast.data());
                ASSERT_EQ(fast, ref) << n << " rows, " << per_chunk << " words per chunk";
            }
        }
    }
    // Corrections of rows at -128 over long chunks: 128 * sum wraps.
    Matrix low(16, std::vector<std::int8_t>(4 * 4096, -128));
    const auto p = pointers(low);
    std::vector<std::int8_t> packed(4 * 4096 * 16);
    detail::pack_words_avx512(p.data(), 16, 16, 4096, 0, packed.data());
    std::vector<std::uint32_t> fast(16);
    detail::chunk_corrections_avx512_vnni(packed.data(), 16, 4096, 1, fast.data());
    // The byte sum of a row is 16384 * -128 = -2097152; as uint32, times 128 mod 2^32, this is
    // 2^32 - 2^28 = 4026531840.
    EXPECT_EQ(fast[0], static_cast<std::uint32_t>(-128 * 4 * 4096) * 128u);
}

TEST(TileFold, BestKernelPassedItsCheck) {
    // The chosen kernel is one the CPU runs, and the widest one here.
    const Kernel best = best_kernel();
    // best_kernel falls back to Scalar when no SIMD kernel passes, so it must always name a kernel
    // the CPU runs.
    EXPECT_TRUE(kernel_available(best));
    if (kernel_available(Kernel::Avx512Vnni)) {
        EXPECT_EQ(best, Kernel::Avx512Vnni) << kernel_name(best);
    }
}

}  // namespace
}  // namespace holvex::circuit::tile_fold
