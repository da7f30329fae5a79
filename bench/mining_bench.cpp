// Mining throughput: attempts per second of the CPU search, and the tile
// product + transcript fold in int8 multiply-accumulates per second beside
// oneDNN's s8s8s32 GEMM on the same m x n x k, measured in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "holvex/circuit/tile_fold.hpp"
#include "holvex/ffi/mine.hpp"
#include "platform/pool.hpp"

#ifdef LUMRA_HAVE_DNNL
#include <oneapi/dnnl/dnnl.h>
#endif

namespace {

using namespace holvex;
namespace tf = circuit::tile_fold;

constexpr std::size_t kK = 4096;
constexpr std::size_t kRank = 128;
constexpr std::size_t kTile = 16;  // 16 x 16 hash tiles

std::vector<std::int8_t> random_bytes(std::size_t n, int lo, int hi) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> dist(lo, hi);
    std::vector<std::int8_t> v(n);
    for (auto& x : v) x = static_cast<std::int8_t>(dist(rng));
    return v;
}

// All tiles of an m x n product folded on the pool, as the miner folds them.
void BM_TileFold(benchmark::State& state) {
    const std::size_t mn = static_cast<std::size_t>(state.range(0));
    const auto kernel = state.range(1) == 0 ? tf::Kernel::Scalar : tf::best_kernel();
    const auto a = random_bytes(mn * kK, -127, 127);
    const auto bt = random_bytes(mn * kK, -127, 127);
    const std::size_t tiles = mn / kTile;
    std::vector<tf::ColumnTile> cols = platform::pool::map(tiles, [&](std::size_t c) {
        std::vector<const std::int8_t*> p;
        for (std::size_t j = 0; j < kTile; ++j) p.push_back(bt.data() + (c * kTile + j) * kK);
        return tf::ColumnTile(p, kK, kRank, kernel);
    });
    std::vector<std::uint32_t> sink(tiles * tiles);
    for (auto _ : state) {
        platform::pool::for_each_index(tiles * tiles, [&](std::size_t t) {
            std::vector<const std::int8_t*> rows;
            for (std::size_t i = 0; i < kTile; ++i) rows.push_back(a.data() + ((t / tiles) * kTile + i) * kK);
            sink[t] = tf::fold_tile(rows, cols[t % tiles], kK, kRank)[0];
        });
        benchmark::DoNotOptimize(sink.data());
    }
    state.counters["MAC/s"] = benchmark::Counter(static_cast<double>(mn * mn * kK) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same tiles folded on the calling thread only: per-core throughput.
void BM_TileFoldOneThread(benchmark::State& state) {
    const std::size_t mn = 256;
    const auto kernel = state.range(0) == 0 ? tf::Kernel::Scalar : tf::best_kernel();
    const auto a = random_bytes(mn * kK, -127, 127);
    const auto bt = random_bytes(mn * kK, -127, 127);
    const std::size_t tiles = mn / kTile;
    std::vector<tf::ColumnTile> cols;
    for (std::size_t c = 0; c < tiles; ++c) {
        std::vector<const std::int8_t*> p;
        for (std::size_t j = 0; j < kTile; ++j) p.push_back(bt.data() + (c * kTile + j) * kK);
        cols.emplace_back(p, kK, kRank, kernel);
    }
    std::uint32_t sink = 0;
    for (auto _ : state) {
        for (std::size_t t = 0; t < tiles * tiles; ++t) {
            std::vector<const std::int8_t*> rows;
            for (std::size_t i = 0; i < kTile; ++i) rows.push_back(a.data() + ((t / tiles) * kTile + i) * kK);
            sink ^= tf::fold_tile(rows, cols[t % tiles], kK, kRank)[0];
        }
        benchmark::DoNotOptimize(sink);
    }
    state.counters["MAC/s"] = benchmark::Counter(static_cast<double>(mn * mn * kK) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TileFoldOneThread)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

#ifdef LUMRA_HAVE_DNNL
void BM_OneDnnGemmS8S8S32(benchmark::State& state) {
    const std::size_t mn = static_cast<std::size_t>(state.range(0));
    const auto a = random_bytes(mn * kK, -127, 127);
    const auto b = random_bytes(mn * kK, -127, 127);  // B^T rows: op(B) = B^T of this n x k block
    std::vector<std::int32_t> c(mn * mn);
    const std::int32_t co = 0;
    const auto m = static_cast<dnnl_dim_t>(mn), k = static_cast<dnnl_dim_t>(kK);
    for (auto _ : state) {
        const auto status = dnnl_gemm_s8s8s32('N', 'T', 'F', m, m, k, 1.0f, a.data(), k, 0, b.data(), k, 0, 0.0f,
                                              c.data(), m, &co);
        if (status != dnnl_success) state.SkipWithError("dnnl_gemm_s8s8s32 failed");
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["MAC/s"] = benchmark::Counter(static_cast<double>(mn * mn * kK) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OneDnnGemmS8S8S32)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// One full attempt with an unreachable target: every tile is folded and tested.
void BM_MiningAttempt(benchmark::State& state) {
    const std::size_t mn = static_cast<std::size_t>(state.range(0));
    api::proof::MiningConfiguration cfg;
    cfg.common_dim = kK;
    cfg.rank = kRank;
    cfg.rows_pattern.shape = {{{1, kTile}, {kTile, 1}, {kTile, 1}}};
    cfg.cols_pattern = cfg.rows_pattern;
    api::proof::IncompleteBlockHeader header;
    header.nbits = 0x01010000;  // target 0
    auto& gen = ffi::rng::ThreadRng::current();
    for (auto _ : state) {
        auto proof = ffi::mine::try_mine_one(gen, mn, mn, kK, header, cfg, std::nullopt, false, false);
        benchmark::DoNotOptimize(proof);
    }
    state.counters["attempts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MAC/s"] = benchmark::Counter(static_cast<double>(mn * mn * kK) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TileFold)->Args({1024, 1})->Args({4096, 1})->Args({1024, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MiningAttempt)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
