// Gate evaluation and circuit building.
//
//  - Filtered batched base-field evaluation (the prover's quotient loop) of
//    every gate of the arithmetic layer over 2^14 points, sized as in
//    recursion circuit 1; items = points. Baseline: one field multiply-add
//    per wire value of the same batch (the least any evaluation reads).
//  - Building a circuit of 2^16 distinct base arithmetic operations (and of
//    2^16 extension operations). Baseline: 2^16 insertions into a hash map
//    of 64-bit keys (the memo lookup every operation pays at least).
#include <random>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "trovek/gates/arithmetic_base.hpp"
#include "trovek/gates/arithmetic_extension.hpp"
#include "trovek/gates/base_sum.hpp"
#include "trovek/gates/constant.hpp"
#include "trovek/gates/exponentiation.hpp"
#include "trovek/gates/multiplication_extension.hpp"
#include "trovek/gates/public_input.hpp"
#include "trovek/gates/reducing.hpp"
#include "trovek/gates/reducing_extension.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace {

using trovek::field::GoldilocksField;
using trovek::gates::gate::GateRef;
using trovek::gates::gate::IndexRange;
using F = GoldilocksField;
namespace g = trovek::gates;

constexpr std::size_t kPoints = std::size_t{1} << 14;
constexpr std::size_t kSelectors = 2;

std::vector<F> random_elements(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<F> v(n);
    for (auto& x : v) x = F(rng() % F::ORDER);
    return v;
}

GateRef gate_of(int which) {
    switch (which) {
        case 0: return GateRef::make<g::constant::ConstantGate>(2);
        case 1: return GateRef::make<g::public_input::PublicInputGate>();
        case 2: return GateRef::make<g::arithmetic_base::ArithmeticGate>(9);
        case 3: return GateRef::make<g::arithmetic_extension::ArithmeticExtensionGate>(4);
        case 4: return GateRef::make<g::multiplication_extension::MulExtensionGate>(6);
        case 5: return GateRef::make<g::base_sum::BaseSumGate>(36);
        case 6: return GateRef::make<g::exponentiation::ExponentiationGate>(35);
        case 7: return GateRef::make<g::reducing::ReducingGate>(31);
        default: return GateRef::make<g::reducing_extension::ReducingExtensionGate>(15);
    }
}

struct Batch {
    std::vector<F> constants, wires;
    trovek::plonk::vars::HashOut hash;
    explicit Batch(const GateRef& gate)
        : constants(random_elements((kSelectors + gate->num_constants()) * kPoints, 1)),
          wires(random_elements(gate->num_wires() * kPoints, 2)) {}
    trovek::plonk::vars::EvaluationVarsBaseBatch view() const {
        return {kPoints, constants, wires, &hash};
    }
};

void BM_WireMulAddBaseline(benchmark::State& state) {
    const GateRef gate = gate_of(static_cast<int>(state.range(0)));
    const Batch batch(gate);
    for (auto _ : state) {
        F acc = F::zero();
        for (const F& w : batch.wires) acc = acc * F(3) + w;
        benchmark::DoNotOptimize(acc);
    }
    state.SetLabel(gate.id().substr(0, gate.id().find(' ')));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

void BM_FilteredBaseBatch(benchmark::State& state) {
    const GateRef gate = gate_of(static_cast<int>(state.range(0)));
    const Batch batch(gate);
    for (auto _ : state) {
        auto r = gate->eval_filtered_base_batch(batch.view(), 1, 0, IndexRange{0, 4}, kSelectors, 0);
        benchmark::DoNotOptimize(r.data());
    }
    state.SetLabel(gate.id().substr(0, gate.id().find(' ')));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPoints));
}

constexpr std::size_t kOps = std::size_t{1} << 16;

void BM_HashMapInsertBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_map<std::uint64_t, std::uint64_t> m;
        for (std::uint64_t i = 0; i < kOps; ++i) m.emplace(i * 0x9e3779b97f4a7c15ull, i);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kOps));
}

// A chain x_{i+1} = x_i * x_{i-1} + x_i: every operation distinct, one
// ArithmeticGate operation each.
void BM_BuildBaseArithmetic(benchmark::State& state) {
    for (auto _ : state) {
        trovek::plonk::circuit_builder::CircuitBuilder b(
            trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_1());
        auto a = b.add_virtual_target();
        auto c = b.add_virtual_target();
        for (std::size_t i = 0; i < kOps; ++i) {
            const auto next = b.arithmetic(F::one(), F::one(), a, c, a);
            c = a;
            a = next;
        }
        benchmark::DoNotOptimize(b.num_gates());
        state.counters["copies"] = b.copy_constraints.size();
        state.counters["rows"] = b.num_gates();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kOps));
}

void BM_BuildExtensionArithmetic(benchmark::State& state) {
    for (auto _ : state) {
        trovek::plonk::circuit_builder::CircuitBuilder b(
            trovek::plonk::circuit_data::CircuitConfig::recursion_circuit_1());
        auto a = b.add_virtual_extension_target();
        auto c = b.add_virtual_extension_target();
        for (std::size_t i = 0; i < kOps; ++i) {
            const auto next = b.mul_add_extension(a, c, a);
            c = a;
            a = next;
        }
        benchmark::DoNotOptimize(b.num_gates());
        state.counters["copies"] = b.copy_constraints.size();
        state.counters["rows"] = b.num_gates();
        state.counters["memo"] = b.extension_arithmetic_memo.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kOps));
}

BENCHMARK(BM_WireMulAddBaseline)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredBaseBatch)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashMapInsertBaseline)->Unit(benchmark::kMillisecond);
// The first build of a process pays for fresh pages from the operating
// system; a fixed count of repetitions lets later builds reuse them.
BENCHMARK(BM_BuildBaseArithmetic)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_BuildExtensionArithmetic)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

BENCHMARK_MAIN();
