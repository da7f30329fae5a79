// BLAKE3 compression programs: compiling a job's program, evaluating it
// natively, expanding it into row records, and the half-step round that the
// trace filler runs once per row. The baseline for evaluation is the BLAKE3
// library hashing the same number of 64-byte blocks.
#include <benchmark/benchmark.h>

#include <blake3.h>

#include <random>

#include "holvex/circuit/chip/blake3/program.hpp"
#include "lumra_blake3/compress.hpp"

namespace {

using namespace holvex::circuit::chip::blake3::program;
using holvex::circuit::chip::blake3::blake3_compress::compute_blake3_round;
using holvex::circuit::chip::blake3::blake3_compress::MessageWords;
using holvex::circuit::chip::blake3::blake3_compress::State;

// A dense job at the largest supported tile: 16 x 16 hot rows of a k = 4096
// common dimension in 4096-row matrices.
ProgramLayout job_layout() {
    ProgramLayout l;
    l.m = l.n = 4096;
    l.k = 4096;
    l.rank = 256;
    for (std::uint32_t i = 0; i < 16; ++i) {
        l.a_hot_rows.push_back(512 + (i / 4) * 64 + (i % 4));
        l.b_hot_rows.push_back(1024 + 2 * i);
    }
    l.num_a_strips = l.num_b_strips = 16;
    return l;
}

void BM_Compile(benchmark::State& state) {
    const ProgramLayout l = job_layout();
    for (auto _ : state) benchmark::DoNotOptimize(BlakeProgram::compile(l));
    state.counters["instructions"] = static_cast<double>(BlakeProgram::compile(l).instructions.size());
}
BENCHMARK(BM_Compile);

void BM_EvaluateBlake(benchmark::State& state) {
    const ProgramLayout l = job_layout();
    const BlakeProgram p = BlakeProgram::compile(l);
    std::vector<std::vector<std::uint8_t>> s_a(16, std::vector<std::uint8_t>(p.strip_len, 3));
    std::vector<std::vector<std::uint8_t>> s_b(16, std::vector<std::uint8_t>(p.strip_len, 5));
    std::vector<Block> msgs(p.num_external_msgs());
    std::vector<ChainingValue> cvs(p.num_external_cvs());
    const ProgramWitness w{s_a, s_b, {}, msgs, cvs};
    const Key key{};
    for (auto _ : state) benchmark::DoNotOptimize(p.evaluate_blake(key, w, std::nullopt));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.instructions.size()));
}
BENCHMARK(BM_EvaluateBlake);

// Baseline: the library hashing as many blocks as the program compresses.
void BM_LibraryHashSameBlocks(benchmark::State& state) {
    const std::size_t blocks = BlakeProgram::compile(job_layout()).instructions.size();
    std::vector<std::uint8_t> data(blocks * 64, 7);
    for (auto _ : state) {
        blake3_hasher h;
        blake3_hasher_init(&h);
        blake3_hasher_update(&h, data.data(), data.size());
        std::uint8_t out[32];
        blake3_hasher_finalize(&h, out, 32);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * blocks));
}
BENCHMARK(BM_LibraryHashSameBlocks);

void BM_EmitInstructionRounds(benchmark::State& state) {
    const BlakeProgram p = BlakeProgram::compile(job_layout());
    std::vector<std::uint64_t> addresses(p.instructions.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) addresses[i] = 8 * i + 7;
    std::vector<BlakeRoundLogic> rows(8 * p.instructions.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < p.instructions.size(); ++i) {
            const auto& ins = p.instructions[i];
            const auto emitted = ins.emit_instruction_rounds(
                addresses, ins.cv_key || i == 0 ? std::nullopt : std::optional<std::uint64_t>(addresses[i - 1]));
            std::copy(emitted.begin(), emitted.end(), rows.begin() + 8 * i);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.instructions.size()));
}
BENCHMARK(BM_EmitInstructionRounds);

void BM_ComputeBlake3Round(benchmark::State& state) {
    std::mt19937 rng(1);
    State s;
    MessageWords m;
    for (auto& w : s) w = rng();
    for (auto& w : m) w = rng();
    for (auto _ : state) {
        benchmark::DoNotOptimize(compute_blake3_round(s, m));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeBlake3Round);

// Baseline for the round: one whole compression of the BLAKE3 library code
// that the evaluation uses (7 fused rounds).
void BM_Compress(benchmark::State& state) {
    lumra_blake3::hasher::CvWords cv{};
    Block block{};
    for (auto _ : state) {
        cv = lumra_blake3::hasher::compress(cv, block, 0, 64, 16);
        benchmark::DoNotOptimize(cv);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Compress);

}  // namespace

BENCHMARK_MAIN();
