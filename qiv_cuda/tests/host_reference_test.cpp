// The kernels' shared arithmetic against an independent transcript fold.
//
// The expected values come from a plain triple loop written here from the
// miner's definition of the fold: hash tiles cut by the periodic patterns
// "4 consecutive rows" and "8 consecutive columns", visited in row-major tile
// order, accumulators and transcript fresh per tile, one fold after every
// 128-wide slice into word (c - 1) mod 16. Nothing of kernel_math.hpp is used
// to compute them. The transcripts are also checked against the CPU miner's
// own tile fold (scalar and, where the CPU has it, AVX2).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "holvex/circuit/tile_fold.hpp"
#include "qiv_cuda/host_reference.hpp"
#include "qiv_cuda/kernel_math.hpp"

namespace {

constexpr int kRows = 128;
constexpr int kRank = 128;

// (stride, length) x 3, dimension 0 first.
using Pattern = std::array<std::array<std::uint32_t, 2>, 3>;

std::vector<std::uint32_t> pattern_list(const Pattern& p) {
  std::vector<std::uint32_t> list{0};
  for (const auto& [stride, length] : p) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t c = 0; c < length; ++c) {
      for (std::uint32_t x : list) next.push_back(c * stride + x);
    }
    list = std::move(next);
  }
  return list;
}

// The tiles of an index range: every base t whose residues pass the three
// span tests, each yielding the pattern's offsets shifted by t.
std::vector<std::vector<int>> threads_partition(const Pattern& p, int total) {
  const std::uint32_t span0 = p[0][0] * p[0][1], span1 = p[1][0] * p[1][1], period = p[2][0] * p[2][1];
  const auto offsets = pattern_list(p);
  std::vector<std::vector<int>> tiles;
  for (std::uint32_t t = 0; t < static_cast<std::uint32_t>(total); ++t) {
    const std::uint32_t g2 = t % period;
    if (g2 >= p[2][0]) continue;
    const std::uint32_t g1 = g2 % span1;
    if (g1 >= p[1][0] || g1 % span0 >= p[0][0]) continue;
    std::vector<int> tile;
    for (std::uint32_t o : offsets) tile.push_back(static_cast<int>(o + t));
    tiles.push_back(tile);
  }
  return tiles;
}

constexpr Pattern kRowsPattern{{{1, 4}, {4, 1}, {4, 1}}};
constexpr Pattern kColsPattern{{{1, 8}, {8, 1}, {8, 1}}};

struct Expected {
  std::vector<std::int32_t> c;      // full product, row-major
  std::vector<std::uint32_t> t;     // 512 x 16 words, tiles in visit order
};

Expected independent_fold(const std::vector<std::int8_t>& a, const std::vector<std::int8_t>& b, int k) {
  Expected out;
  out.c.resize(kRows * kRows);
  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kRows; ++j) {
      std::int64_t sum = 0;
      for (int t = 0; t < k; ++t) sum += std::int64_t{a[i * k + t]} * b[j * k + t];
      out.c[i * kRows + j] = static_cast<std::int32_t>(sum);
    }
  }
  for (const auto& rows : threads_partition(kRowsPattern, kRows)) {
    for (const auto& cols : threads_partition(kColsPattern, kRows)) {
      std::vector<std::uint32_t> acc(rows.size() * cols.size(), 0);
      std::array<std::uint32_t, 16> words{};
      for (int c = 1; c <= k / kRank; ++c) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
          for (std::size_t j = 0; j < cols.size(); ++j) {
            for (int t = (c - 1) * kRank; t < c * kRank; ++t) {
              acc[i * cols.size() + j] += static_cast<std::uint32_t>(std::int32_t{a[rows[i] * k + t]} * b[cols[j] * k + t]);
            }
          }
        }
        std::uint32_t x = 0;
        for (std::uint32_t v : acc) x ^= v;
        words[(c - 1) % 16] = std::rotl(words[(c - 1) % 16], 13) ^ x;
      }
      out.t.insert(out.t.end(), words.begin(), words.end());
    }
  }
  return out;
}

enum class Fill { Random, Zero, Ones };

std::vector<std::int8_t> operand(Fill fill, int k, std::mt19937_64& rng, int low = -128) {
  std::vector<std::int8_t> v(static_cast<std::size_t>(kRows) * k, fill == Fill::Ones ? 1 : 0);
  if (fill == Fill::Random) {
    std::uniform_int_distribution<int> dist(low, 127);
    for (auto& x : v) x = static_cast<std::int8_t>(dist(rng));
  }
  return v;
}

struct BlockCase {
  const char* name;
  Fill fill;
  int k;
  std::uint64_t seed;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class HostReferenceTest : public ::testing::TestWithParam<BlockCase> {};

// The whole kernel sequence on the host equals the independent fold, sums and
// transcripts alike; K = 4096 folds every word twice.
TEST_P(HostReferenceTest, MatchesIndependentFold) {
  const BlockCase& bc = GetParam();
  std::mt19937_64 rng(bc.seed);
  const auto a = operand(bc.fill, bc.k, rng);
  const auto b = operand(bc.fill, bc.k, rng);

  std::vector<std::int32_t> c(qiv_cuda::kCEntries, -1);
  std::vector<std::uint32_t> t(qiv_cuda::kTranscripts * qiv_cuda::kTranscriptWords, 7);
  qiv_cuda::compute_host(a, b, bc.k, c, t);

  const Expected want = independent_fold(a, b, bc.k);
  ASSERT_EQ(want.t.size(), t.size());
  EXPECT_EQ(c, want.c);
  EXPECT_EQ(t, want.t);

  if (bc.fill == Fill::Zero) {
    EXPECT_EQ(c, std::vector<std::int32_t>(c.size(), 0));
    EXPECT_EQ(t, std::vector<std::uint32_t>(t.size(), 0));
  }
  if (bc.fill == Fill::Ones) {
    // Every entry is K; the XOR of 32 equal values is 0, so no word moves.
    EXPECT_EQ(c, std::vector<std::int32_t>(c.size(), bc.k));
    EXPECT_EQ(t, std::vector<std::uint32_t>(t.size(), 0));
  }
  if (bc.fill == Fill::Random) {
    std::size_t nonzero = 0;
    for (std::uint32_t w : t) nonzero += w != 0;
    EXPECT_GT(nonzero, t.size() / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, HostReferenceTest,
                         ::testing::Values(BlockCase{"random_2048_a", Fill::Random, 2048, 11},
                                           BlockCase{"random_2048_b", Fill::Random, 2048, 12},
                                           BlockCase{"random_2048_c", Fill::Random, 2048, 13},
                                           BlockCase{"random_4096", Fill::Random, 4096, 14},
                                           BlockCase{"zero_2048", Fill::Zero, 2048, 0},
                                           BlockCase{"ones_2048", Fill::Ones, 2048, 0},
                                           BlockCase{"ones_4096", Fill::Ones, 4096, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every transcript of the host reference equals the CPU miner's fold of the
// same tile at rank 128, with the miner's own kernels. Operands stay within
// [-127, 127], the range of the noisy operands and of the AVX2 kernel.
TEST(HostReferenceVsMiner, TranscriptsMatchTheMinersTileFold) {
  namespace tf = holvex::circuit::tile_fold;
  for (const auto& [k, seed] : {std::pair{2048, 31}, std::pair{2048, 32}, std::pair{4096, 33}}) {
    std::mt19937_64 rng(seed);
    const auto a = operand(Fill::Random, k, rng, -127);
    const auto b = operand(Fill::Random, k, rng, -127);
    std::vector<std::int32_t> c(qiv_cuda::kCEntries);
    std::vector<std::uint32_t> t(qiv_cuda::kTranscripts * qiv_cuda::kTranscriptWords);
    qiv_cuda::compute_host(a, b, k, c, t);

    std::vector<tf::Kernel> kernels{tf::Kernel::Scalar};
    if (tf::kernel_available(tf::Kernel::Avx2)) kernels.push_back(tf::Kernel::Avx2);
    if (tf::kernel_available(tf::Kernel::Avx512Vnni)) kernels.push_back(tf::Kernel::Avx512Vnni);
    for (tf::Kernel kernel : kernels) {
      std::size_t index = 0;
      for (const auto& rows : threads_partition(kRowsPattern, kRows)) {
        std::vector<const std::int8_t*> row_ptrs;
        for (int r : rows) row_ptrs.push_back(a.data() + static_cast<std::size_t>(r) * k);
        for (const auto& cols : threads_partition(kColsPattern, kRows)) {
          std::vector<const std::int8_t*> col_ptrs;
          for (int col : cols) col_ptrs.push_back(b.data() + static_cast<std::size_t>(col) * k);
          const tf::ColumnTile tile(col_ptrs, k, kRank, kernel);
          const tf::Transcript want = tf::fold_tile(row_ptrs, tile, k, kRank);
          const std::vector<std::uint32_t> got(t.begin() + index * 16, t.begin() + (index + 1) * 16);
          ASSERT_EQ(got, std::vector<std::uint32_t>(want.begin(), want.end()))
              << "K " << k << " transcript " << index << " kernel " << static_cast<int>(kernel);
          ++index;
        }
      }
      EXPECT_EQ(index, static_cast<std::size_t>(qiv_cuda::kTranscripts));
    }
  }
}

// The register layout of mma.m16n8k32 with s8 operands (row.col) and s32
// accumulators, transcribed per element from the instruction's description:
// g = lane / 4, t = lane % 4;
//   A (16 x 32): element i (0..15, four per register, low byte first) is at
//       row g for i < 4 or 8 <= i < 12, row g + 8 otherwise;
//       column 4t + (i mod 4), plus 16 for i >= 8.
//   B (32 x 8):  element i (0..7) is at k = 4t + (i mod 4), plus 16 for i >= 4; column g.
//   C (16 x 8):  element i (0..3) is at row g for i < 2, g + 8 otherwise; column 2t + (i mod 2).
// One warp-wide instruction: D = A * B + C.
void emulate_mma(const std::uint32_t (&a)[32][4], const std::uint32_t (&b)[32][2], std::int32_t (&c)[32][4]) {
  std::int32_t am[16][32] = {};
  std::int32_t bm[32][8] = {};
  std::int64_t cm[16][8] = {};
  for (int lane = 0; lane < 32; ++lane) {
    const int g = lane / 4, t = lane % 4;
    for (int i = 0; i < 16; ++i) {
      const int row = (i < 4 || (i >= 8 && i < 12)) ? g : g + 8;
      const int col = 4 * t + i % 4 + (i >= 8 ? 16 : 0);
      am[row][col] = static_cast<std::int8_t>(a[lane][i / 4] >> (8 * (i % 4)));
    }
    for (int i = 0; i < 8; ++i) {
      bm[4 * t + i % 4 + (i >= 4 ? 16 : 0)][g] = static_cast<std::int8_t>(b[lane][i / 4] >> (8 * (i % 4)));
    }
    for (int i = 0; i < 4; ++i) cm[i < 2 ? g : g + 8][2 * t + i % 2] = c[lane][i];
  }
  for (int r = 0; r < 16; ++r) {
    for (int n = 0; n < 8; ++n) {
      for (int k = 0; k < 32; ++k) cm[r][n] += am[r][k] * bm[k][n];
    }
  }
  for (int lane = 0; lane < 32; ++lane) {
    const int g = lane / 4, t = lane % 4;
    for (int i = 0; i < 4; ++i) c[lane][i] = static_cast<std::int32_t>(cm[i < 2 ? g : g + 8][2 * t + i % 2]);
  }
}

// One partial_gemm launch as the tensor-core kernel does it: every warp loads
// its C fragments, A and B fragments through the shared index arithmetic, runs
// four k32 steps on each n8 half and stores back. With the hardware layout
// above this must give the plain slice product; a wrong fragment origin,
// warp region or C coordinate shows up as a wrong or missing sum.
TEST(FragmentLayoutTest, TensorCoreStepMatchesSliceProduct) {
  using namespace qiv_cuda;
  constexpr int K = 2048;
  std::mt19937_64 rng(21);
  const auto a = operand(Fill::Random, K, rng);
  const auto b = operand(Fill::Random, K, rng);
  std::vector<std::int32_t> c(kCEntries);
  std::uniform_int_distribution<std::int32_t> start(-1000000, 1000000);
  for (auto& x : c) x = start(rng);
  const std::vector<std::int32_t> c0 = c;

  for (int k0 : {0, 128, K - 128}) {
    for (int warp = 0; warp < kGemmWarps; ++warp) {
      const Coord region = warp_region(warp);
      std::int32_t acc[kHalvesPerWarp][32][4];
      for (int h = 0; h < kHalvesPerWarp; ++h) {
        for (int lane = 0; lane < 32; ++lane) {
          for (int e = 0; e < 4; ++e) {
            const Coord p = c_fragment_coord(lane, e);
            acc[h][lane][e] = c[c_index(region.row + p.row, region.col + h * kMmaN + p.col)];
          }
        }
      }
      for (int s = 0; s < kKStepsPerSlice; ++s) {
        const int k = k0 + s * kMmaK;
        std::uint32_t af[32][4];
        for (int lane = 0; lane < 32; ++lane) {
          for (int r = 0; r < 4; ++r) af[lane][r] = load_a_fragment(a.data(), K, region.row, k, lane, r);
        }
        for (int h = 0; h < kHalvesPerWarp; ++h) {
          std::uint32_t bf[32][2];
          for (int lane = 0; lane < 32; ++lane) {
            for (int r = 0; r < 2; ++r) bf[lane][r] = load_b_fragment(b.data(), K, region.col + h * kMmaN, k, lane, r);
          }
          emulate_mma(af, bf, acc[h]);
        }
      }
      for (int h = 0; h < kHalvesPerWarp; ++h) {
        for (int lane = 0; lane < 32; ++lane) {
          for (int e = 0; e < 4; ++e) {
            const Coord p = c_fragment_coord(lane, e);
            c[c_index(region.row + p.row, region.col + h * kMmaN + p.col)] = acc[h][lane][e];
          }
        }
      }
    }
  }

  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kRows; ++j) {
      std::int64_t want = c0[i * kRows + j];
      for (int k0 : {0, 128, K - 128}) {
        for (int t = k0; t < k0 + 128; ++t) want += std::int64_t{a[i * K + t]} * b[j * K + t];
      }
      ASSERT_EQ(c[i * kRows + j], static_cast<std::int32_t>(want)) << "entry (" << i << ", " << j << ")";
    }
  }
}

}  // namespace
