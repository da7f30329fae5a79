// Mining throughput: attempts per second of the CPU search, and the tile
// product + transcript fold in int8 multiply-accumulates per second (per
// kernel: scalar, AVX2, AVX-512 VNNI) beside oneDNN's s8s8s32 GEMM on the
// same m x n x k, measured in the same run. The attempt uses the kernel the
// miner chooses (its label).
#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "holvex/circuit/tile_fold.hpp"
#include "holvex/ffi/mine.hpp"
#include "platform/pool.hpp"
#include "on_threads.hpp"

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

// The kernel of a benchmark argument: 0 scalar, 1 AVX2, 2 AVX-512 VNNI.
std::optional<tf::Kernel> kernel_arg(benchmark::State& state, std::int64_t arg) {
    const auto kernel = static_cast<tf::Kernel>(arg);
    if (!tf::kernel_available(kernel)) {
        const std::string message = "this CPU lacks the " + std::string(tf::kernel_name(kernel)) + " kernel";
        state.SkipWithError(message.c_str());
        return std::nullopt;
    }
    state.SetLabel(std::string(tf::kernel_name(kernel)));
    return kernel;
}

// The row and column tiles of an mn x mn product, prepared once as the miner
// prepares them once per attempt.
struct Tiles {
    std::vector<std::int8_t> a, bt;
    std::vector<tf::RowTile> rows;
    std::vector<tf::ColumnTile> cols;

    Tiles(std::size_t mn, tf::Kernel kernel) : a(random_bytes(mn * kK, -127, 127)), bt(random_bytes(mn * kK, -127, 127)) {
        const std::size_t tiles = mn / kTile;
        auto pointers = [&](const std::vector<std::int8_t>& m, std::size_t t) {
            std::vector<const std::int8_t*> p;
            for (std::size_t i = 0; i < kTile; ++i) p.push_back(m.data() + (t * kTile + i) * kK);
            return p;
        };
        rows = platform::pool::map(tiles, [&](std::size_t t) { return tf::RowTile(pointers(a, t), kK, kRank, kernel); });
        cols = platform::pool::map(tiles, [&](std::size_t t) { return tf::ColumnTile(pointers(bt, t), kK, kRank, kernel); });
    }
};

// All tiles of an m x n product folded on the pool, as the miner folds them.
// Arguments: m = n, kernel, threads (0 for the whole pool).
void BM_TileFold(benchmark::State& state) {
    const std::size_t mn = static_cast<std::size_t>(state.range(0));
    const auto kernel = kernel_arg(state, state.range(1));
    if (!kernel) return;
    const auto threads = static_cast<std::size_t>(state.range(2));
    const Tiles tiles(mn, *kernel);
    const std::size_t per_row = tiles.cols.size();
    std::vector<std::uint32_t> sink(per_row * per_row);
    for (auto _ : state) {
        lumra_bench::on_threads(threads, [&] {
            platform::pool::for_each_index(per_row * per_row, [&](std::size_t t) {
                sink[t] = tf::fold_tile(tiles.rows[t / per_row], tiles.cols[t % per_row], kK, kRank)[0];
            });
        });
        benchmark::DoNotOptimize(sink.data());
    }
    state.counters["MAC/s"] = benchmark::Counter(static_cast<double>(mn * mn * kK) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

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

// The miner's configuration of the attempt benchmarks: 16 x 16 hash tiles,
// and a target of 0, so that every tile is folded and tested.
void attempt_job(api::proof::MiningConfiguration& cfg, api::proof::IncompleteBlockHeader& header) {
    cfg.common_dim = kK;
    cfg.rank = kRank;
    cfg.rows_pattern.shape = {{{1, kTile}, {kTile, 1}, {kTile, 1}}};
    cfg.cols_pattern = cfg.rows_pattern;
    header.nbits = 0x01010000;  // target 0
}

// One full attempt with an unreachable target: every tile is folded and
// tested. Arguments: m = n, threads (0 for the whole pool), profiled, fold
// kernel (as for BM_TileFold; -1 for the miner's own choice). When profiled
// is 1 the benchmark reports per stage the wall milliseconds per attempt
// (<stage>_ms) and the threads busy on average (<stage>_threads: process cpu
// time / wall time).
void BM_MiningAttempt(benchmark::State& state) {
    const std::size_t mn = static_cast<std::size_t>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    const bool profiled = state.range(2) != 0;
    tf::Kernel kernel = tf::best_kernel();
    if (state.range(3) >= 0) {
        const auto chosen = kernel_arg(state, state.range(3));
        if (!chosen) return;
        kernel = *chosen;
    }
    ffi::mine::set_fold_kernel(kernel);
    api::proof::MiningConfiguration cfg;
    api::proof::IncompleteBlockHeader header;
    attempt_job(cfg, header);
    state.SetLabel(std::string(tf::kernel_name(kernel)));
    ffi::mine::AttemptProfile profile;
    if (profiled) ffi::mine::set_attempt_profile(&profile);
    for (auto _ : state) {
        lumra_bench::on_threads(threads, [&] {
            auto& gen = ffi::rng::ThreadRng::current();
            auto proof = ffi::mine::try_mine_one(gen, mn, mn, kK, header, cfg, std::nullopt, false, false);
            benchmark::DoNotOptimize(proof);
        });
    }
    ffi::mine::set_attempt_profile(nullptr);
    ffi::mine::set_fold_kernel(std::nullopt);
    state.counters["attempts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MAC/s"] = benchmark::Counter(static_cast<double>(mn * mn * kK) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const double attempts = static_cast<double>(profile.attempts.load());
    if (!profiled || attempts == 0) return;
    for (std::size_t i = 0; i < ffi::mine::kAttemptStages; ++i) {
        const auto stage = static_cast<ffi::mine::AttemptStage>(i);
        if (stage == ffi::mine::AttemptStage::Open) continue;  // never reached under target 0
        const std::string name(ffi::mine::attempt_stage_name(stage));
        const double wall = static_cast<double>(profile.wall_ns[i].load());
        state.counters[name + "_ms"] = wall / attempts * 1e-6;
        state.counters[name + "_threads"] = wall > 0 ? static_cast<double>(profile.cpu_ns[i].load()) / wall : 0.0;
    }
}

// Whole pool at both sizes for every kernel; one thread at 1024 (run with
// OMP_NUM_THREADS=1 for oneDNN on one thread too).
BENCHMARK(BM_TileFold)
    ->ArgNames({"mn", "kernel", "threads"})
    ->Args({1024, 2, 0})->Args({4096, 2, 0})->Args({1024, 1, 0})->Args({4096, 1, 0})->Args({1024, 0, 0})
    ->Args({1024, 2, 1})->Args({1024, 1, 1})->Args({1024, 0, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// The attempts with the miner's kernel, then with AVX2 and AVX-512 VNNI
// chosen (each beside BM_TileFold of the same kernel).
BENCHMARK(BM_MiningAttempt)
    ->ArgNames({"mn", "threads", "profiled", "kernel"})
    ->Args({1024, 0, 0, -1})->Args({4096, 0, 0, -1})->Args({1024, 1, 0, -1})
    ->Args({1024, 0, 1, -1})->Args({4096, 0, 1, -1})->Args({1024, 1, 1, -1})
    ->Args({1024, 0, 0, 1})->Args({4096, 0, 0, 1})->Args({1024, 1, 0, 1})
    ->Args({1024, 0, 0, 2})->Args({4096, 0, 0, 2})->Args({1024, 1, 0, 2})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
