// Keyed chunk Merkle tree over 16 MiB to 1 GiB, on one thread and on the
// whole pool, beside the BLAKE3 library's own keyed hash of the same bytes:
// one call single-threaded, and as the ceiling for the pool figure, 64
// independent slices hashed on the same pool. Each tree build takes over a
// fresh copy of the data, and the slices are hashed from a fresh copy too:
// bytes that every pool thread has already read many times hash markedly
// faster than bytes just written by one thread (caches, and the page-table
// and TLB state of each processor), so both sides start from the same state.
// Copies and releases are outside the timed region.
#include <optional>
#include <random>

#include <benchmark/benchmark.h>
#include <blake3.h>

#include "lumra_blake3/merkle_tree.hpp"
#include "platform/pool.hpp"
#include "on_threads.hpp"

namespace {

using lumra_blake3::hasher::Key;
using lumra_blake3::merkle::MerkleTree;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kMaxBytes = 1024 * kMiB;

// The first `bytes` of one random string of the largest size.
std::span<const std::uint8_t> input(std::size_t bytes) {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(kMaxBytes);
        platform::pool::for_each_chunk(d.size() / 8, kMiB, [&](std::size_t begin, std::size_t end) {
            std::mt19937_64 rng(begin + 1);
            for (std::size_t i = begin; i < end; ++i) {
                const std::uint64_t v = rng();
                for (std::size_t b = 0; b < 8; ++b) d[8 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
            }
        });
        return d;
    }();
    return std::span(data).first(bytes);
}

Key key() {
    Key k;
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 11 + 5);
    return k;
}

void keyed_hash(std::span<const std::uint8_t> bytes, const Key& k) {
    blake3_hasher h;
    blake3_hasher_init_keyed(&h, k.data());
    blake3_hasher_update(&h, bytes.data(), bytes.size());
    std::uint8_t out[32];
    blake3_hasher_finalize(&h, out, sizeof out);
    benchmark::DoNotOptimize(out);
}

// Argument: MiB.
void BM_LibraryKeyedHash(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)) * kMiB);
    const Key k = key();
    for (auto _ : state) keyed_hash(data, k);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The parallel ceiling of this machine in the same run: the library's keyed
// hash of 64 independent slices of a fresh copy of the same bytes, one pool
// task each.
// Arguments: MiB, threads (0 for the whole pool).
void BM_LibrarySlicesOnPool(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)) * kMiB);
    const auto threads = static_cast<std::size_t>(state.range(1));
    const Key k = key();
    constexpr std::size_t kSlices = 64;
    const std::size_t slice = data.size() / kSlices;
    std::vector<std::uint8_t> copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy.clear();
        copy.shrink_to_fit();
        copy.assign(data.begin(), data.end());
        state.ResumeTiming();
        lumra_bench::on_threads(threads, [&] {
            platform::pool::for_each_chunk(kSlices, 1, [&](std::size_t begin, std::size_t) {
                keyed_hash(std::span<const std::uint8_t>(copy).subspan(begin * slice, slice), k);
            });
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["threads"] = static_cast<double>(threads == 0 ? platform::pool::num_threads() : threads);
}

// Arguments: MiB, threads (0 for the whole pool).
void BM_MerkleTree(benchmark::State& state) {
    const auto data = input(static_cast<std::size_t>(state.range(0)) * kMiB);
    const auto threads = static_cast<std::size_t>(state.range(1));
    const Key k = key();
    std::optional<MerkleTree> tree;
    for (auto _ : state) {
        state.PauseTiming();
        tree.reset();
        std::vector<std::uint8_t> copy(data.begin(), data.end());
        state.ResumeTiming();
        lumra_bench::on_threads(threads, [&] { tree.emplace(std::move(copy), k); });
        benchmark::DoNotOptimize(tree->root());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["threads"] = static_cast<double>(threads == 0 ? platform::pool::num_threads() : threads);
}

void sizes_and_threads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"MiB", "threads"});
    b->Args({64, 1})->Args({64, 2})->Args({64, 4});
    for (std::int64_t mib : {16, 64, 256, 1024}) b->Args({mib, 0});
}

BENCHMARK(BM_LibraryKeyedHash)->ArgName("MiB")->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibrarySlicesOnPool)->Apply(sizes_and_threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MerkleTree)->Apply(sizes_and_threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
