// Poseidon permutation: the dispatched single permutation, the portable
// scalar kernel, the reference definition (baseline) and the batched form;
// the BLAKE3 permutation for comparison.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/hash/poseidon_kernels.hpp"

namespace {

using trovek::field::GoldilocksField;
using namespace trovek::hash::poseidon;

// Fills each element of a State from an mt19937_64 seeded with seed, reduced below ORDER; equal
// seeds give equal states, so the three chained benchmarks start from the same state.
State random_state(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    State s;
    for (auto& x : s) x = GoldilocksField(rng() % GoldilocksField::ORDER);
    return s;
}

// Chained permutations: each input is the previous output (latency-bound,
// as in a sponge).
void BM_PoseidonChained(benchmark::State& st) {
    State s = random_state(1);
    for (auto _ : st) {
        s = Poseidon::poseidon(s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PoseidonChained);

void BM_PoseidonScalarChained(benchmark::State& st) {
    // The same chain as the dispatched permutation, so the three chained times compare directly.
    State s = random_state(1);
    for (auto _ : st) {
        s = poseidon_scalar(s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PoseidonScalarChained);

void BM_PoseidonReference(benchmark::State& st) {
    State s = random_state(1);
    for (auto _ : st) {
        s = poseidon_reference(s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PoseidonReference);

// Independent states (throughput, as in Merkle layers): per-permutation time.
void BM_PoseidonBatch(benchmark::State& st) {
    // range(0) sets how many states there are, and seeding state i with i makes them distinct.
    std::vector<State> states(static_cast<std::size_t>(st.range(0)));
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = random_state(i);
    for (auto _ : st) {
        // ClobberMemory keeps the compiler from treating the batch's effect on states as unused.
        poseidon_batch(states);
        benchmark::ClobberMemory();
    }
    // Items are permutations, so the reported rate is per state rather than per batch call.
    st.SetItemsProcessed(st.iterations() * st.range(0));
    // The label records the kernel poseidon_batch_kernel reports, so results from different CPUs
    // can be told apart.
    st.SetLabel(poseidon_batch_kernel());
}
BENCHMARK(BM_PoseidonBatch)->Arg(8)->Arg(64)->Arg(1024);

// A lanes kernel on its own (whatever poseidon_batch chose): the four-lane
// AVX2 and the eight-lane AVX-512 kernel.
void BM_PoseidonLanes(benchmark::State& st, std::size_t (*kernel)(std::span<State>), bool supported,
                      const char* missing) {
    // On a CPU lacking the checked features the run is reported as skipped with the missing text,
    // and the kernel is never called.
    if (!supported) {
        st.SkipWithError(missing);
        return;
    }
    std::vector<State> states(static_cast<std::size_t>(st.range(0)));
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = random_state(i);
    for (auto _ : st) {
        // The count the kernel returns is not used here.
        kernel(states);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
// The feature test is evaluated once, when the benchmark is registered, not on each run.
BENCHMARK_CAPTURE(BM_PoseidonLanes, avx2, trovek::hash::poseidon::kernels::poseidon_avx2_batch,
                  __builtin_cpu_supports("avx2"), "no AVX2")
    ->Arg(64);
// All three features must be present; any one missing skips the run.
BENCHMARK_CAPTURE(BM_PoseidonLanes, avx512, trovek::hash::poseidon::kernels::poseidon_avx512_batch,
                  __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512ifma"),
                  "no AVX-512F/DQ/IFMA")
    ->Arg(64);

// The scalar kernel over the same 64 independent states, to read against the lanes kernels above.
void BM_PoseidonScalarIndependent(benchmark::State& st) {
    std::vector<State> states(static_cast<std::size_t>(st.range(0)));
    for (std::size_t i = 0; i < states.size(); ++i) states[i] = random_state(i);
    for (auto _ : st) {
        for (auto& s : states) s = poseidon_scalar(s);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_PoseidonScalarIndependent)->Arg(64);

void BM_Blake3Permutation(benchmark::State& st) {
    // The BLAKE3 permutation starts from a random state built with seed 3 and permutes in place,
    // so each iteration continues from the previous output.
    trovek::hash::blake3_perm::Blake3Permutation p(random_state(3));
    for (auto _ : st) {
        p.permute();
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_Blake3Permutation);

}  // namespace
