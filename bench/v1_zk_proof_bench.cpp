// Version-1 zero-knowledge proving and verification of the smallest honest
// job (k = 1024, rank 64, a 4 x 8 tile: 2^13 trace rows), beside the current
// version's proof of the same mined block measured in the same run (plain
// proof parsed, trace generated, STARK and both recursion circuits proved;
// verification from the public values). Both caches are warm: the circuits
// are built before the timed loops.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "holvex/circuit/lumra_circuit.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/v1/api/prove.hpp"
#include "holvex/v1/api/verify_block.hpp"

namespace {

using namespace holvex;
using F = trovek::field::GoldilocksField;

// Packs 32 bytes into eight little-endian 32-bit words: bytes 01 02 03 04 become 0x04030201.
std::array<F, 8> words(const std::array<std::uint8_t, 32>& bytes) {
    std::array<F, 8> out;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint32_t w = 0;
        for (std::size_t b = 0; b < 4; ++b) w |= std::uint32_t{bytes[4 * i + b]} << (8 * b);
        out[i] = F(w);
    }
    return out;
}

// The current version: statement and trace of the plain proof, then the
// recursion; the statement comes back with the trace's jackpot hash.
struct CurrentProof {
    api::proof::PublicProofParams statement;
    api::proof::ZKProof proof;
};

CurrentProof prove_current(const api::proof::IncompleteBlockHeader& header, const ffi::plain_proof::PlainProof& plain,
                           circuit::circuit_utils::CircuitCache& cache) {
    auto [statement, private_params] = *ffi::plain_proof::PlainProof::parse_proof(plain, header, false);
    circuit::lumra_stark::LumraStark stark;
    stark.config = *circuit::lumra_stark::LumraStarkConfig::create(statement);
    auto trace = *circuit::lumra_trace::generate_trace(stark.chips.initial_accumulators, *stark.config, stark.lookups(),
                                                       statement, std::move(private_params));
    // The recursion parameters follow the trace height: 2^13 rows give log2 13.
    const auto params = circuit::lumra_circuit::LumraCircuitParams::defaults(trovek::util::log2_strict(trace.rows.size()));
    for (std::size_t i = 0; i < 8; ++i) {
        // Public inputs 40..47 are unpacked into hash_jackpot byte by byte, the inverse of
        // words(). This happens before the commitment is taken from the statement, and
        // verify_current reads the result.
        const auto w = static_cast<std::uint32_t>(trace.public_inputs[40 + i].canonical());
        for (std::size_t b = 0; b < 4; ++b) statement.hash_jackpot[4 * i + b] = static_cast<std::uint8_t>(w >> (8 * b));
    }
    const std::vector<F> pis(trace.public_inputs.begin(), trace.public_inputs.end());
    const auto commitment = *statement.public_data_commitment(params);
    // Compiles into the caller's cache; any failure aborts the process instead of returning an
    // error.
    if (!circuit::lumra_circuit::LumraRecursion::compile_circuits(params, cache, true)) std::abort();
    auto proof = circuit::lumra_circuit::LumraRecursion::prove(params, cache, std::move(trace.rows), pis, commitment);
    if (!proof) std::abort();
    return {std::move(statement), std::move(*proof)};
}

bool verify_current(const CurrentProof& p, const circuit::circuit_utils::CircuitCache& cache) {
    const auto compiled = p.statement.compile();
    // Fixed at 13, whereas prove_current derives the value from the trace. This matches only jobs
    // of 2^13 rows, such as the fixture's.
    const auto params = circuit::lumra_circuit::LumraCircuitParams::defaults(13);
    circuit::lumra_circuit::LumraVerifierPIs pis;
    pis.job_key = words(compiled.job_key);
    pis.seed_2 = words(compiled.seeds.second);
    pis.hash_a = words(p.statement.hash_a);
    pis.hash_b = words(p.statement.hash_b);
    pis.jackpot_hash = words(p.statement.hash_jackpot);
    pis.public_data_commitment = *p.statement.public_data_commitment(params);
    pis.zeta = *p.proof.zeta();
    pis.preprocessed_columns = *circuit::lumra_stark::LumraStark::preprocessed_columns(compiled);
    const auto verdict = circuit::lumra_circuit::LumraRecursion::verify(params, cache, std::move(pis), p.proof.proof);
    // Accepts only when verification ran without error and its verdict is true.
    return verdict && *verdict;
}

struct Fixture {
    api::proof::IncompleteBlockHeader header;
    ffi::plain_proof::PlainProof plain;
    // Each version keeps its own cache, filled by the fixture's first proofs and reused by the
    // timed loops.
    v1::api::prove::CircuitCache v1_cache;
    circuit::circuit_utils::CircuitCache current_cache;
    std::vector<std::uint8_t> v1_proof_data;
    v1::api::prove::PublicData v1_public_data{};
    CurrentProof current;

    Fixture() {
        header.nbits = 0x207FFFFF;
        header.timestamp = 1700000000;
        api::proof::MiningConfiguration config;
        config.common_dim = 1024;
        config.rank = 64;
        std::vector<std::uint32_t> rows = {0, 1, 2, 3}, cols = {0, 1, 2, 3, 4, 5, 6, 7};
        config.rows_pattern = *api::proof::PeriodicPattern::from_list(rows);
        config.cols_pattern = *api::proof::PeriodicPattern::from_list(cols);
        plain = *ffi::mine::mine(64, 64, 1024, header, config, std::nullopt, false, false);
        // Builds the circuits of both versions and records their witness schedules.
        auto v1 = *v1::api::prove::zk_prove_plain_proof(header, plain, v1_cache, true);
        v1_proof_data = std::move(v1.first);
        v1_public_data = v1.second;
        // The current proof is made once here; BM_CurrentVerify checks this stored proof on every
        // iteration.
        current = prove_current(header, plain, current_cache);
        std::printf("proof data: version 1 %zu bytes, current %zu bytes\n", v1_proof_data.size(),
                    current.proof.to_bytes().size());
    }
};

// Non-const, unlike the plain-proof fixture, because proving and verifying take the caches by
// mutable reference.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_V1Prove(benchmark::State& state) {
    auto& f = fixture();
    // The cache was filled by the fixture's proof, so each iteration measures proving with
    // circuits already built.
    for (auto _ : state) benchmark::DoNotOptimize(v1::api::prove::zk_prove_plain_proof(f.header, f.plain, f.v1_cache, true));
}

// Baseline: the current version on the same mined block.
void BM_CurrentProve(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(prove_current(f.header, f.plain, f.current_cache));
}

void BM_V1Verify(benchmark::State& state) {
    auto& f = fixture();
    // Deserialized once outside the loop, so only verify_block is timed.
    const auto decoded = *v1::api::proof::ZKProof::deserialize(f.header, f.v1_public_data, f.v1_proof_data);
    for (auto _ : state) {
        const auto status = v1::api::verify::verify_block(decoded.first, decoded.second, f.v1_cache);
        // A failed verification marks the run as errored but the loop keeps going.
        if (!status) state.SkipWithError(status.error().message().c_str());
    }
}

// Baseline: the current version's verification of its proof.
void BM_CurrentVerify(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        if (!verify_current(f.current, f.current_cache)) state.SkipWithError("current proof rejected");
    }
}

// Two iterations each, since a single proof takes seconds.
BENCHMARK(BM_V1Prove)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_CurrentProve)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_V1Verify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentVerify)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
