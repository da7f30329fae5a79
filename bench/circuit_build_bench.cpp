// Building circuits and evaluating the Poseidon gate.
//
//  - The Poseidon gate's batched base-field evaluation over 2^14 points
//    (items = points), beside the native permutation over 2^14 states in the
//    same run (items = permutations): one point costs one permutation plus
//    its 123 constraint subtractions.
//  - Building a circuit of 2^14 Poseidon rows and 2^14 base arithmetic
//    operations under the first recursion configuration: the builder calls,
//    then build_with_options (public-input row, constants, padding,
//    selectors, sigmas, commitment, generators, digest), reported separately.
#include <chrono>
#include <random>

#include <benchmark/benchmark.h>

#include "trovek/gadgets/poseidon_circuit.hpp"
#include "trovek/gates/poseidon.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/plonk/build.hpp"

namespace {

using trovek::field::GoldilocksField;
using trovek::plonk::circuit_builder::CircuitBuilder;
using trovek::plonk::circuit_data::CircuitConfig;
using F = GoldilocksField;

constexpr std::size_t kPoints = std::size_t{1} << 14;

std::vector<F> random_elements(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<F> v(n);
    for (auto& x : v) x = F(rng() % F::ORDER);
    return v;
}

void BM_NativePermutation(benchmark::State& state) {
    const auto seed = random_elements(12, 3);
    trovek::hash::poseidon::State s;
    for (std::size_t i = 0; i < 12; ++i) s[i] = seed[i];
    for (auto _ : state) {
        for (std::size_t k = 0; k < kPoints; ++k) s = trovek::hash::poseidon::Poseidon::poseidon(s);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_NativePermutation)->Unit(benchmark::kMillisecond);

void BM_PoseidonGateBatch(benchmark::State& state) {
    const auto& gate = trovek::gates::poseidon::poseidon_gate();
    const auto wires = random_elements(gate->num_wires() * kPoints, 1);
    const trovek::hash::hash_types::HashOut hash{};
    const trovek::plonk::vars::EvaluationVarsBaseBatch batch{kPoints, {}, wires, &hash};
    for (auto _ : state) benchmark::DoNotOptimize(gate->eval_unfiltered_base_batch(batch));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_PoseidonGateBatch)->Unit(benchmark::kMillisecond);

CircuitBuilder poseidon_and_arithmetic_circuit() {
    CircuitBuilder b(CircuitConfig::recursion_circuit_1());
    trovek::gadgets::poseidon_circuit::TargetState state;
    for (auto& t : state) t = b.add_virtual_target();
    for (std::size_t i = 0; i < kPoints; ++i) {
        state = trovek::gadgets::poseidon_circuit::permute_swapped(b, state, b.false_target());
    }
    auto x = b.add_virtual_target();
    const auto y = b.add_virtual_target();
    for (std::size_t i = 0; i < kPoints; ++i) x = b.arithmetic(F(1), F(1), x, y, state[i % 12]);
    b.register_public_input(x);
    return b;
}

void BM_BuildCircuit(benchmark::State& state) {
    double calls = 0, build = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto b = poseidon_and_arithmetic_circuit();
        const auto t1 = std::chrono::steady_clock::now();
        auto data = trovek::plonk::build::build<trovek::plonk::config::PoseidonGoldilocksConfig>(std::move(b));
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(data.verifier_only.circuit_digest);
        calls += std::chrono::duration<double>(t1 - t0).count();
        build += std::chrono::duration<double>(t2 - t1).count();
        state.counters["rows"] = static_cast<double>(data.common.degree());
    }
    state.counters["builder_calls_s"] = calls / static_cast<double>(state.iterations());
    state.counters["build_with_options_s"] = build / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildCircuit)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
