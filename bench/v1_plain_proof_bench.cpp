// Version-1 plain-proof verification and its stages on a mined job
// (k = 4096, rank 128, 16 x 16 tile), beside two baselines measured in the
// same run: the current version's plain-proof verification of the same
// proof, and the BLAKE3 library hashing as many bytes as the BLAKE3 program
// compresses.
#include <benchmark/benchmark.h>

#include <blake3.h>

#include <vector>

#include "holvex/api/verify/verify_plain_proof.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/v1/api/plain_proof.hpp"
#include "holvex/v1/api/verify.hpp"
#include "holvex/v1/circuit/chip/jackpot/helper.hpp"
#include "holvex/v1/circuit/lumra_noise.hpp"

namespace {

using namespace holvex;
// The same compact target is written into the header and passed to both verifiers, so both check
// against the value the block was mined with.
constexpr std::uint32_t kEasy = 0x207FFFFF;

// Mines one proof and parses it once; every benchmark below reuses the proof, the compiled program
// and the private parameters.
struct Fixture {
    v1::api::proof::IncompleteBlockHeader header;
    ffi::plain_proof::PlainProof proof;
    v1::api::plain_proof::ParsedPlainProof parsed;

    Fixture() {
        header.nbits = kEasy;
        header.timestamp = 1700000000;
        api::proof::MiningConfiguration config;
        config.common_dim = 4096;
        config.rank = 128;
        std::vector<std::uint32_t> tile(16);
        for (std::uint32_t i = 0; i < 16; ++i) tile[i] = i;
        // A 16-entry tile 0..15, used for both the row and the column pattern.
        config.rows_pattern = *api::proof::PeriodicPattern::from_list(tile);
        config.cols_pattern = config.rows_pattern;
        proof = *ffi::mine::mine(256, 256, 4096, header, config, std::nullopt, false, false);
        parsed = *v1::api::plain_proof::parse_plain_proof_compiled(header, proof);
    }
};

// A function-local static, built on the first call before any timed loop starts, so mining never
// counts toward a benchmark's time.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_V1VerifyPlainProof(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(v1::api::verify::verify_plain_proof(f.header, f.proof, true, kEasy));
}

// Baseline: the current version (unsalted) on the same plain proof.
void BM_CurrentVerifyPlainProof(benchmark::State& state) {
    const auto& f = fixture();
    // The extra trailing false is the only argument difference from the version-1 call above.
    for (auto _ : state) benchmark::DoNotOptimize(api::verify::verify_plain_proof(f.header, f.proof, true, kEasy, false));
}

void BM_V1ParsePlainProof(benchmark::State& state) {
    const auto& f = fixture();
    // Parses from scratch each iteration, unlike the fixture, which uses the compiled parse once.
    for (auto _ : state) benchmark::DoNotOptimize(v1::api::plain_proof::parse_plain_proof(f.header, f.proof));
}

void BM_V1EvaluateProgram(benchmark::State& state) {
    const auto& f = fixture();
    const auto& program = f.parsed.compiled.program;
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.evaluate_blake(f.parsed.compiled.job_key, f.parsed.private_params.witness()));
    }
    // One compression per program instruction, counted as 64 bytes each. For example, 1000
    // instructions give 64000 bytes per iteration.
    state.counters["compressions"] = static_cast<double>(program.instructions.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.instructions.size() * 64));
}

// Baseline: the library's keyed hash over as many bytes as the program compresses.
void BM_Blake3LibrarySameBytes(benchmark::State& state) {
    const auto& f = fixture();
    // Sized to the same instruction count times 64, so its bytes-per-second compares directly with
    // BM_V1EvaluateProgram; the contents are a fixed byte.
    const std::vector<std::uint8_t> data(f.parsed.compiled.program.instructions.size() * 64, 0x5A);
    for (auto _ : state) {
        blake3_hasher h;
        blake3_hasher_init_keyed(&h, f.parsed.compiled.job_key.data());
        blake3_hasher_update(&h, data.data(), data.size());
        std::uint8_t out[32];
        blake3_hasher_finalize(&h, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_V1Noise(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(v1::circuit::lumra_noise::compute_noise(f.parsed.compiled));
}

void BM_V1Jackpot(benchmark::State& state) {
    const auto& f = fixture();
    // Noise is computed once outside the loop, so this benchmark times only compute_jackpot.
    const auto noise = v1::circuit::lumra_noise::compute_noise(f.parsed.compiled);
    const auto& w = f.parsed.private_params;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v1::circuit::chip::jackpot::helper::compute_jackpot(f.parsed.compiled, w.s_a, w.s_b, noise));
    }
}

BENCHMARK(BM_V1VerifyPlainProof)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrentVerifyPlainProof)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_V1ParsePlainProof)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_V1EvaluateProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blake3LibrarySameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_V1Noise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_V1Jackpot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
