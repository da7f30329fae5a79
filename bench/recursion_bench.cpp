// Recursion benchmark: the three-level chain in the production
// configurations. An inner Poseidon-chain circuit (about 2^12 rows, circuit-1
// configuration) is proved; the middle circuit (circuit-1 configuration)
// verifies it; the outer circuit (circuit-2 configuration: BLAKE3, zero
// knowledge) verifies the middle proof.
//
// Counters (seconds unless named otherwise): build time and rows (before
// padding) of the middle and outer circuits, each circuit's share of rows by
// gate type (poseidon, coset interpolation, random access, arithmetic and
// the rest); prove time of each level with its stages by timing scope
// (the first proof of each circuit records the witness schedule, so it is
// what is measured here); inner_prove_s is the baseline of the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/recursion/plonk_verifier.hpp"
#include "trovek/recursion/tests/recursion_fixture.hpp"

namespace {

using namespace trovek;
using plonk::circuit_data::CircuitConfig;
using plonk::circuit_data::CommonCircuitData;
using F = field::GoldilocksField;
using Clock = std::chrono::steady_clock;
using P = plonk::config::PoseidonGoldilocksConfig;
using B = plonk::config::Blake3GoldilocksConfig;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

using recursion::testing::Verifying;

template <class C>
iop::witness::PartialWitness inputs_for(const Verifying& v, const plonk::circuit_data::CircuitData<C>& inner,
                                        const plonk::proof::ProofWithPublicInputs<C>& p) {
    auto w = v.inputs(inner, p);
    if (!w) platform::panic(w.error().message());
    return std::move(*w);
}

void row_shares(benchmark::State& state, const std::string& prefix, const plonk::circuit_builder::CircuitBuilder& b) {
    double poseidon = 0, coset = 0, random_access = 0, arithmetic = 0, other = 0;
    for (const auto& inst : b.instances) {
        const std::string& id = inst.gate.id();
        if (id.starts_with("PoseidonGate") || id.starts_with("PoseidonMds")) {
            ++poseidon;
        } else if (id.starts_with("CosetInterpolationGate")) {
            ++coset;
        } else if (id.starts_with("RandomAccessGate")) {
            ++random_access;
        } else if (id.starts_with("ArithmeticGate") || id.starts_with("ArithmeticExtensionGate") ||
                   id.starts_with("MulExtensionGate")) {
            ++arithmetic;
        } else {
            ++other;
        }
    }
    const double rows = static_cast<double>(b.instances.size());
    state.counters[prefix + "_rows"] = rows;
    state.counters[prefix + "_poseidon_share"] = poseidon / rows;
    state.counters[prefix + "_coset_share"] = coset / rows;
    state.counters[prefix + "_random_access_share"] = random_access / rows;
    state.counters[prefix + "_arithmetic_share"] = arithmetic / rows;
    state.counters[prefix + "_other_share"] = other / rows;
}

template <class C>
plonk::proof::ProofWithPublicInputs<C> prove(benchmark::State& state, const std::string& prefix,
                                             plonk::circuit_data::CircuitData<C>& data,
                                             iop::witness::PartialWitness inputs) {
    util::timing::TimingTree timing;
    const auto t0 = Clock::now();
    auto proof = plonk::prover::prove_maybe_warmup<C>(data.prover_only, data.common, std::move(inputs), timing);
    state.counters[prefix + "_prove_s"] = since(t0);
    for (const auto& child : timing.children()) state.counters[prefix + ": " + child.name()] = child.seconds();
    if (!proof) platform::panic(proof.error().message());
    return std::move(*proof);
}

void BM_RecursionChain(benchmark::State& state) {
    for (auto _ : state) {
        const CircuitConfig c1 = CircuitConfig::recursion_circuit_1();
        plonk::circuit_builder::CircuitBuilder inner_builder(c1);
        auto h = inner_builder.add_virtual_targets(4);
        iop::witness::PartialWitness inner_inputs;
        for (std::size_t i = 0; i < 4; ++i) (void)inner_inputs.set_target(h[i], F(i + 1));
        for (std::size_t k = 0; k < 3500; ++k) {
            std::vector<iop::target::Target> in = h;
            in.insert(in.end(), h.begin(), h.end());
            h = inner_builder.hash_n_to_m_no_pad(in, 4);
        }
        inner_builder.register_public_input(h[0]);
        auto inner = plonk::build::build<P>(std::move(inner_builder));
        state.counters["inner_degree_bits"] = static_cast<double>(inner.common.degree_bits());
        const auto inner_proof = prove<P>(state, "inner", inner, std::move(inner_inputs));

        auto t0 = Clock::now();
        Verifying middle_circuit(inner.common, c1);
        row_shares(state, "middle", middle_circuit.builder);
        auto middle_inputs = inputs_for(middle_circuit, inner, inner_proof);
        auto middle = plonk::build::build<P>(std::move(middle_circuit.builder));
        state.counters["middle_build_s"] = since(t0);
        state.counters["middle_degree_bits"] = static_cast<double>(middle.common.degree_bits());
        const auto middle_proof = prove<P>(state, "middle", middle, std::move(middle_inputs));

        t0 = Clock::now();
        Verifying outer_circuit(middle.common, CircuitConfig::recursion_circuit_2());
        row_shares(state, "outer", outer_circuit.builder);
        auto outer_inputs = inputs_for(outer_circuit, middle, middle_proof);
        auto outer = plonk::build::build<B>(std::move(outer_circuit.builder));
        state.counters["outer_build_s"] = since(t0);
        state.counters["outer_degree_bits"] = static_cast<double>(outer.common.degree_bits());
        (void)prove<B>(state, "outer", outer, std::move(outer_inputs));
    }
}
BENCHMARK(BM_RecursionChain)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
