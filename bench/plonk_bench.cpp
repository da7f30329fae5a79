// PLONK prover and verifier benchmarks.
//
// Circuits of mostly Poseidon gates (a chain of sponge permutations) of
// about 2^12, 2^14 and 2^16 rows in the Poseidon configuration (recursion
// circuit 1's settings) and 2^12 rows in the zero-knowledge BLAKE3
// configuration (recursion circuit 2's). The first proof records the
// witness schedule and is not measured; later iterations replay it.
//
// Counters (seconds, the fastest iteration): every prover stage by its
// timing scope; witness_s (generation, before the stages); self_check_s
// (the native verification the prover runs before returning; measured as
// a separate call on the same proof); commit_s, the three commitments
// (LDE + Merkle) of the same run; quotient_share = quotient stage / prove;
// prove_over_commit = prove / commit_s; proof_bytes (the compact form for
// BLAKE3, the full form for Poseidon) and verify_ms of that form.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <map>
#include <string>

#include "trovek/plonk/build.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "trovek/plonk/prover.hpp"
#include "trovek/plonk/serialization.hpp"
#include "trovek/plonk/verifier.hpp"

namespace {

using namespace trovek;
using plonk::circuit_data::CircuitConfig;
using F = field::GoldilocksField;
using Clock = std::chrono::steady_clock;

struct Circuit {
    plonk::circuit_builder::CircuitBuilder builder;
    iop::witness::PartialWitness inputs;
};

Circuit poseidon_chain(const CircuitConfig& config, std::size_t permutations) {
    Circuit c{plonk::circuit_builder::CircuitBuilder(config), {}};
    auto& b = c.builder;
    auto h = b.add_virtual_targets(4);
    for (std::size_t i = 0; i < 4; ++i) (void)c.inputs.set_target(h[i], F(i + 1));
    for (std::size_t k = 0; k < permutations; ++k) {
        std::vector<iop::target::Target> in = h;
        in.insert(in.end(), h.begin(), h.end());
        h = b.hash_n_to_m_no_pad(in, 4);
    }
    b.register_public_input(h[0]);
    return c;
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

template <class C>
void prove_and_verify(benchmark::State& state, CircuitConfig config) {
    const std::size_t bits = static_cast<std::size_t>(state.range(0));
    auto circuit = poseidon_chain(config, (std::size_t{1} << bits) * 7 / 8);
    auto data = plonk::build::build<C>(std::move(circuit.builder));
    {
        util::timing::TimingTree warm;
        auto first = plonk::prover::prove_maybe_warmup<C>(data.prover_only, data.common, circuit.inputs, warm);
        if (!first) state.SkipWithError(first.error().message().c_str());
    }
    std::map<std::string, double> best;
    auto keep = [&](const std::string& k, double v) {
        auto [it, fresh] = best.emplace(k, v);
        if (!fresh && v < it->second) it->second = v;
    };
    std::size_t proof_bytes = 0;
    for (auto _ : state) {
        util::timing::TimingTree timing;
        const auto t0 = Clock::now();
        auto proof = plonk::prover::prove_maybe_warmup<C>(data.prover_only, data.common, circuit.inputs, timing);
        const double prove_s = since(t0);
        if (!proof) {
            state.SkipWithError(proof.error().message().c_str());
            break;
        }
        state.PauseTiming();
        double stages = 0;
        double commit = 0;
        double quotient = 0;
        for (const auto& child : timing.children()) {
            keep(child.name(), child.seconds());
            stages += child.seconds();
            if (child.name().find("commit") != std::string::npos) commit += child.seconds();
            if (child.name() == "compute quotient polys") quotient = child.seconds();
        }
        const auto t1 = Clock::now();
        auto check = plonk::verifier::verify_proof<C>(*proof, data.verifier_only, data.common);
        const double self_check = since(t1);
        if (!check) state.SkipWithError(check.error().message().c_str());
        keep("self_check_s", self_check);
        keep("witness_s", prove_s - stages - self_check);
        keep("prove_s", prove_s);
        keep("commit_s", commit);
        keep("quotient_share", quotient / prove_s);
        keep("prove_over_commit", prove_s / commit);

        if constexpr (std::is_same_v<C, plonk::config::Blake3GoldilocksConfig>) {
            const plonk::proof::CompactProofWithPublicInputs compact{proof->proof, proof->public_inputs};
            const auto bytes = compact.to_proof_bytes();
            proof_bytes = bytes.size();
            const auto t2 = Clock::now();
            auto read = plonk::proof::CompactProofWithPublicInputs::from_bytes(bytes, proof->public_inputs,
                                                                               data.common);
            auto ok = std::move(*read).verify(data.verifier_only, data.common,
                                              data.prover_only.constants_sigmas_batch.polynomials);
            keep("verify_ms", 1e3 * since(t2));
            if (!ok) state.SkipWithError(ok.error().message().c_str());
        } else {
            std::vector<std::uint8_t> bytes;
            plonk::serialization::write_proof<C>(bytes, proof->proof, {});
            proof_bytes = bytes.size();
            keep("verify_ms", 1e3 * self_check);
        }
        state.ResumeTiming();
    }
    for (const auto& [k, v] : best) state.counters[k] = v;
    state.counters["proof_bytes"] = static_cast<double>(proof_bytes);
    state.counters["degree_bits"] = static_cast<double>(data.common.degree_bits());
}

void BM_ProvePoseidon(benchmark::State& state) {
    prove_and_verify<plonk::config::PoseidonGoldilocksConfig>(state, CircuitConfig::recursion_circuit_1());
}
void BM_ProveBlake3ZeroKnowledge(benchmark::State& state) {
    prove_and_verify<plonk::config::Blake3GoldilocksConfig>(state, CircuitConfig::recursion_circuit_2());
}

BENCHMARK(BM_ProvePoseidon)->Arg(12)->Arg(14)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProvePoseidon)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProveBlake3ZeroKnowledge)->Arg(12)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
