// Merkle trees with cap height 5 over 2^16 leaves x 135 elements and 2^20
// leaves x 8 elements, with both hashers, on one thread and on the pool.
#include <benchmark/benchmark.h>

#include <oneapi/tbb/global_control.h>

#include <random>
#include <vector>

#include "platform/pool.hpp"
#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/hash/poseidon.hpp"

namespace {

using trovek::field::GoldilocksField;
using namespace trovek::hash;

// Builds 2^log_n leaves of len random elements each from the fixed seed 42, so both hashers and
// both thread settings hash identical input; for (16, 135) that is 65536 leaves of 135 elements.
std::vector<std::vector<GoldilocksField>> leaves(std::size_t log_n, std::size_t len) {
    std::mt19937_64 rng(42);
    std::vector<std::vector<GoldilocksField>> out(std::size_t{1} << log_n, std::vector<GoldilocksField>(len));
    for (auto& l : out) {
        for (auto& x : l) x = GoldilocksField(rng() % GoldilocksField::ORDER);
    }
    return out;
}

template <class H>
void BM_Merkle(benchmark::State& st) {
    const std::size_t log_n = static_cast<std::size_t>(st.range(0));
    const std::size_t len = static_cast<std::size_t>(st.range(1));
    const bool one_thread = st.range(2) == 1;
    const auto input = leaves(log_n, len);
    // While limit exists, which is for the whole function, TBB runs on at most one thread; in the
    // pool case it stays null and no cap applies.
    std::unique_ptr<tbb::global_control> limit;
    if (one_thread) limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : st) {
        // Building the tree takes its leaves by move, so each iteration copies them with the clock
        // paused and only the hashing is timed.
        st.PauseTiming();
        auto copy = merkle_tree::LeafRows::copy_of(input);
        st.ResumeTiming();
        auto tree = merkle_tree::MerkleTree<H>::new_tree(std::move(copy), 5);
        benchmark::DoNotOptimize(tree.cap);
        // Resetting the tree with the clock paused keeps its deallocation out of the timing.
        st.PauseTiming();
        tree = {};
        st.ResumeTiming();
    }
    st.SetLabel(one_thread ? "1 thread" : "pool");
}

// threads == 1 becomes the third argument, 1 for one thread and 0 for the pool, and each shape is
// registered in both modes.
void Args(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 0}) {
        b->Args({16, 135, threads == 1});
        b->Args({20, 8, threads == 1});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_Merkle, poseidon::PoseidonHash)->Apply(Args);
BENCHMARK_TEMPLATE(BM_Merkle, blake3_perm::Blake3Hash<27>)->Apply(Args);

}  // namespace
