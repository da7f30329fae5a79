// Goldilocks field and FFT benchmarks: field multiplication beside a plain
// 64-bit multiply-add, FFT and inverse FFT of 2^16 and 2^20 elements
// (AVX-512, AVX2, portable scalar and the level-by-level reference; one transform on one
// thread, and one transform per worker on the whole pool), the low-degree
// extension of 2^16 rows x 100 columns with blowup 2 and 8 on one thread and
// on the pool, and batch inversion of 2^20 elements.
//
// FFT figures carry "per_butterfly" = time / ((n / 2) log2 n), in seconds.
#include <random>

#include <benchmark/benchmark.h>

#include "platform/pool.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/field/fft_levels.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace {

using trovek::field::FftRootTable;
using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;
using trovek::field::QuadraticExtension;
namespace detail = trovek::field::detail;
using F = GoldilocksField;

std::vector<F> random_elements(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<F> v(n);
    for (auto& x : v) x = F(rng() % F::ORDER);
    return v;
}

constexpr std::size_t kMulLen = 4096;

// Baseline: wrapping 64-bit multiply of the same arrays.
void BM_U64Mul(benchmark::State& state) {
    auto a = random_elements(kMulLen, 1), b = random_elements(kMulLen, 2);
    std::vector<std::uint64_t> x(kMulLen), y(kMulLen);
    for (std::size_t i = 0; i < kMulLen; ++i) x[i] = a[i].value, y[i] = b[i].value;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kMulLen; ++i) x[i] *= y[i] | 1;
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMulLen));
}

// Independent products (throughput).
void BM_FieldMul(benchmark::State& state) {
    auto a = random_elements(kMulLen, 1);
    const auto b = random_elements(kMulLen, 2);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kMulLen; ++i) a[i] *= b[i];
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMulLen));
}

// A chain of dependent products (latency).
void BM_FieldMulChain(benchmark::State& state) {
    const auto b = random_elements(kMulLen, 2);
    F x(3);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kMulLen; ++i) x *= b[i];
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMulLen));
}

void BM_ExtensionMul(benchmark::State& state) {
    const auto a0 = random_elements(kMulLen, 1), a1 = random_elements(kMulLen, 2);
    std::vector<QuadraticExtension> a(kMulLen), b(kMulLen);
    for (std::size_t i = 0; i < kMulLen; ++i) a[i] = {a0[i], a1[i]}, b[i] = {a1[i], a0[i]};
    for (auto _ : state) {
        for (std::size_t i = 0; i < kMulLen; ++i) a[i] *= b[i];
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMulLen));
}

void set_butterflies(benchmark::State& state, std::size_t log_n, std::size_t transforms = 1) {
    const double butterflies = static_cast<double>(std::size_t{1} << (log_n - 1)) * static_cast<double>(log_n) *
                               static_cast<double>(transforms);
    state.counters["per_butterfly"] = benchmark::Counter(butterflies * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum Backend { kReference, kScalar, kAvx2, kBest, kAvx512 };

// One forward transform on the calling thread. Args: log2 n, backend.
void BM_Fft(benchmark::State& state) {
    const auto log_n = static_cast<std::size_t>(state.range(0));
    const auto backend = static_cast<Backend>(state.range(1));
    if (backend == kAvx2 && !detail::cpu_supports_avx2()) {
        state.SkipWithError("no AVX2");
        return;
    }
    if (backend == kAvx512 && !detail::cpu_supports_avx512()) {
        state.SkipWithError("no AVX-512F");
        return;
    }
    const std::size_t n = std::size_t{1} << log_n;
    const auto table = trovek::field::fft_root_table<F>(n);
    auto v = random_elements(n, 3);
    for (auto _ : state) {
        switch (backend) {
            case kReference: detail::fft_classic_reference<F>(v, 0, table); break;
            case kScalar: detail::fft_classic_goldilocks(v, 0, table, detail::FftBackend::Scalar); break;
            case kAvx2: detail::fft_classic_goldilocks(v, 0, table, detail::FftBackend::Avx2); break;
            case kAvx512: detail::fft_classic_goldilocks(v, 0, table, detail::FftBackend::Avx512); break;
            case kBest: trovek::field::fft_dispatch<F>(v, std::nullopt, &table); break;
        }
        benchmark::DoNotOptimize(v.data());
    }
    set_butterflies(state, log_n);
}

// Inverse transform (best backend), including the copy of the input values.
void BM_Ifft(benchmark::State& state) {
    const auto log_n = static_cast<std::size_t>(state.range(0));
    const std::size_t n = std::size_t{1} << log_n;
    const auto table = trovek::field::fft_root_table<F>(n);
    const auto v = random_elements(n, 4);
    for (auto _ : state) {
        auto c = trovek::field::ifft_with_options<F>(PolynomialValues<F>(v), std::nullopt, &table);
        benchmark::DoNotOptimize(c.coeffs.data());
    }
    set_butterflies(state, log_n);
}

// One transform per pool thread, all at once: the figure is per transform
// (wall time x threads / transforms = the single-thread figure when the pool
// scales perfectly).
void BM_FftPool(benchmark::State& state) {
    const auto log_n = static_cast<std::size_t>(state.range(0));
    const bool inverse = state.range(1) != 0;
    const std::size_t n = std::size_t{1} << log_n;
    const std::size_t threads = platform::pool::num_threads();
    const auto table = trovek::field::fft_root_table<F>(n);
    std::vector<std::vector<F>> columns(threads, random_elements(n, 5));
    for (auto _ : state) {
        platform::pool::for_each_index(threads, [&](std::size_t i) {
            if (inverse) {
                auto c = trovek::field::ifft_with_options<F>(PolynomialValues<F>(std::move(columns[i])), std::nullopt,
                                                             &table);
                columns[i] = std::move(c.coeffs);
            } else {
                trovek::field::fft_dispatch<F>(columns[i], std::nullopt, &table);
            }
        });
    }
    set_butterflies(state, log_n, threads);
    state.counters["threads"] = static_cast<double>(threads);
}

// Low-degree extension of 100 columns of 2^16 rows, one lde_onto_coset per
// column on the pool. Args: rate bits, threads (0 = the whole pool).
void BM_Lde(benchmark::State& state) {
    constexpr std::size_t kRows = std::size_t{1} << 16;
    constexpr std::size_t kColumns = 100;
    const auto rate_bits = static_cast<std::size_t>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    std::vector<PolynomialValues<F>> columns;
    for (std::size_t c = 0; c < kColumns; ++c) columns.emplace_back(random_elements(kRows, 100 + c));
    std::vector<PolynomialValues<F>> out(kColumns);
    auto run = [&] {
        platform::pool::for_each_index(kColumns, [&](std::size_t c) { out[c] = columns[c].lde_onto_coset(rate_bits); });
    };
    for (auto _ : state) {
        if (threads == 0) {
            run();
        } else {
            platform::pool::run_limited(threads, run);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["threads"] = static_cast<double>(threads == 0 ? platform::pool::num_threads() : threads);
}

// Batch inversion of 2^20 elements: one call on one thread, and the list cut
// into one slice per pool thread (what a caller with many values does).
void BM_BatchInverse(benchmark::State& state) {
    constexpr std::size_t kLen = std::size_t{1} << 20;
    const bool pool = state.range(0) != 0;
    const auto xs = random_elements(kLen, 6);
    const std::size_t slices = pool ? platform::pool::num_threads() : 1;
    const std::size_t per = (kLen + slices - 1) / slices;
    std::vector<F> out(kLen);
    for (auto _ : state) {
        platform::pool::for_each_chunk(kLen, per, [&](std::size_t begin, std::size_t end) {
            const auto inv = F::batch_multiplicative_inverse(std::span<const F>(xs).subspan(begin, end - begin));
            std::copy(inv.begin(), inv.end(), out.begin() + static_cast<std::ptrdiff_t>(begin));
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLen));
    state.counters["threads"] = static_cast<double>(slices);
}

BENCHMARK(BM_U64Mul);
BENCHMARK(BM_FieldMul);
BENCHMARK(BM_FieldMulChain);
BENCHMARK(BM_ExtensionMul);
BENCHMARK(BM_Fft)
    ->ArgsProduct({{16, 20}, {kReference, kScalar, kAvx2, kAvx512, kBest}})
    ->ArgNames({"log_n", "backend"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ifft)->Arg(16)->Arg(20)->ArgName("log_n")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftPool)
    ->ArgsProduct({{16, 20}, {0, 1}})
    ->ArgNames({"log_n", "inverse"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lde)
    ->ArgsProduct({{1, 3}, {1, 2, 4, 0}})
    ->ArgNames({"rate_bits", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchInverse)->Arg(0)->Arg(1)->ArgName("pool")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
