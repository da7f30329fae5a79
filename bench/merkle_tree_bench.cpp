// Keyed chunk Merkle tree over 64 MiB, on one thread and on the whole pool,
// beside the BLAKE3 library's own keyed hash of the same bytes (one call,
// single-threaded); also on 2 and 4 threads. Each tree build takes over a
// fresh copy of the data; the copy and the release of the previous tree are
// outside the timed region. As a ceiling for the pool figure, the library's
// keyed hash of independent 1 MiB slices on the same pool.
#include <optional>
#include <random>

#include <benchmark/benchmark.h>
#include <blake3.h>

#include "lumra_blake3/merkle_tree.hpp"
#include "platform/pool.hpp"

namespace {

using lumra_blake3::hasher::Key;
using lumra_blake3::merkle::MerkleTree;

constexpr std::size_t kBytes = std::size_t{64} << 20;

const std::vector<std::uint8_t>& input() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(kBytes);
        std::mt19937_64 rng(1);
        for (std::size_t i = 0; i < d.size(); i += 8) {
            const std::uint64_t v = rng();
            for (std::size_t b = 0; b < 8; ++b) d[i + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
        return d;
    }();
    return data;
}

Key key() {
    Key k;
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 11 + 5);
    return k;
}

void BM_LibraryKeyedHash(benchmark::State& state) {
    const auto& data = input();
    const Key k = key();
    for (auto _ : state) {
        blake3_hasher h;
        blake3_hasher_init_keyed(&h, k.data());
        blake3_hasher_update(&h, data.data(), data.size());
        std::uint8_t out[32];
        blake3_hasher_finalize(&h, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// The parallel ceiling of this machine in the same run: the library's keyed
// hash of 64 independent 1 MiB slices of the same bytes, one pool task each.
// Argument: the number of threads, 0 for the whole pool.
void BM_LibrarySlicesOnPool(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto& data = input();
    const Key k = key();
    constexpr std::size_t kSlices = 64;
    auto hash_slices = [&] {
        platform::pool::for_each_chunk(kSlices, 1, [&](std::size_t begin, std::size_t) {
            blake3_hasher h;
            blake3_hasher_init_keyed(&h, k.data());
            blake3_hasher_update(&h, data.data() + begin * (kBytes / kSlices), kBytes / kSlices);
            std::uint8_t out[32];
            blake3_hasher_finalize(&h, out, sizeof out);
            benchmark::DoNotOptimize(out);
        });
    };
    for (auto _ : state) {
        if (threads == 0) {
            hash_slices();
        } else {
            platform::pool::run_limited(threads, hash_slices);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    state.counters["threads"] = static_cast<double>(threads == 0 ? platform::pool::num_threads() : threads);
}

// Argument: the number of threads, 0 for the whole pool.
void BM_MerkleTree(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto& data = input();
    const Key k = key();
    std::optional<MerkleTree> tree;
    for (auto _ : state) {
        state.PauseTiming();
        tree.reset();
        std::vector<std::uint8_t> copy = data;
        state.ResumeTiming();
        if (threads == 0) {
            tree.emplace(std::move(copy), k);
        } else {
            platform::pool::run_limited(threads, [&] { tree.emplace(std::move(copy), k); });
        }
        benchmark::DoNotOptimize(tree->root());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    state.counters["threads"] = static_cast<double>(threads == 0 ? platform::pool::num_threads() : threads);
}

BENCHMARK(BM_LibraryKeyedHash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibrarySlicesOnPool)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MerkleTree)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
