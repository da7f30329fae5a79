// Job-model paths that run per tile or per proof: target scaling and the
// jackpot hash (every tile the miner evaluates), the public-data decoder,
// commitment and sanity check (every proof verified). A bare BLAKE3 hash of
// 64 bytes is the baseline the per-tile costs are read against.
#include <benchmark/benchmark.h>
#include <blake3.h>

#include <numeric>
#include <vector>

#include "holvex/api/proof_utils.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/sanity_checks.hpp"

namespace {

using namespace holvex::api;

// One fixed statement shared by the decoder, commitment and sanity-check benchmarks: a 4096 by 128
// shape with a 1024-entry MoE tail, so every timing reads the same large input.
proof::PublicProofParams large_moe_statement() {
    proof::PublicProofParams p;
    p.header.nbits = 0x1d00ffff;
    p.mining_config.common_dim = 4096;
    p.mining_config.rank = 128;
    p.mining_config.rows_pattern = proof::PeriodicPattern(proof::PeriodicPattern::Shape{{{1, 8}, {8, 1}, {8, 1}}});
    p.mining_config.cols_pattern = proof::PeriodicPattern(proof::PeriodicPattern::Shape{{{1, 4}, {4, 1}, {4, 1}}});
    p.mining_config.moe = proof::MoEConfig{1024, 2};
    p.m = 4096;
    p.n = 128;
    p.t_rows = 16;
    p.t_cols = 4;
    proof::MoEParams tail;
    tail.expert_idx = 1;
    tail.routing_offsets.resize(1024);
    // Offsets rise in steps of 8: entry 0 is 8, entry 1 is 16 and entry 1023 is 8192.
    for (std::size_t i = 0; i < 1024; ++i) tail.routing_offsets[i] = static_cast<std::uint32_t>(8 * (i + 1));
    tail.outer_indices = {3, 10, 20, 40, 41, 90, 200, 255};
    p.moe = tail;
    return p;
}

void BM_Blake3Baseline64(benchmark::State& state) {
    // Message and key start zeroed; only byte 0 of the message changes between iterations.
    std::array<std::uint8_t, 64> message{};
    std::array<std::uint8_t, 32> key{}, out;
    for (auto _ : state) {
        blake3_hasher h;
        blake3_hasher_init_keyed(&h, key.data());
        blake3_hasher_update(&h, message.data(), message.size());
        blake3_hasher_finalize(&h, out.data(), out.size());
        benchmark::DoNotOptimize(out);
        // Changing the input each iteration stops the compiler from computing the hash once and
        // reusing it.
        message[0]++;
    }
}
BENCHMARK(BM_Blake3Baseline64);

void BM_JackpotHash(benchmark::State& state) {
    std::array<std::uint32_t, 16> transcript{};
    const proof_utils::Key key{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(proof_utils::compute_jackpot_hash(transcript, key));
        // Incrementing the transcript's first word gives each jackpot hash a fresh input, as in
        // the baseline above.
        transcript[0]++;
    }
}
BENCHMARK(BM_JackpotHash);

void BM_ScaleTarget(benchmark::State& state) {
    std::uint64_t work = 131072;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sanity_checks::scale_target(0x1d00ffff, work));
        // work alternates between 131072 and 131073, so the call cannot be hoisted out of the
        // loop.
        work ^= 1;
    }
}
BENCHMARK(BM_ScaleTarget);

void BM_PublicDataFromWire(benchmark::State& state) {
    const auto p = large_moe_statement();
    // The statement is encoded once outside the loop; only decoding is timed, and bytes processed
    // count the wire length once per iteration.
    const auto wire = *p.to_wire_bytes();
    for (auto _ : state) benchmark::DoNotOptimize(proof::PublicProofParams::from_wire_bytes(p.header, false, wire));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_PublicDataFromWire);

void BM_PublicDataCommitment(benchmark::State& state) {
    const auto p = large_moe_statement();
    // Only the commitment computation is timed; the statement and the six stage byte counts stay
    // fixed.
    for (auto _ : state) benchmark::DoNotOptimize(p.public_data_commitment(proof::StageBytes{18, 18, 22, 1, 3, 7}));
}
BENCHMARK(BM_PublicDataCommitment);

void BM_CommitmentHash(benchmark::State& state) {
    auto p = large_moe_statement();
    // salted is set first, so job_key and commitment_hash both see the salted statement.
    p.salted = true;
    const auto key = p.job_key();
    for (auto _ : state) benchmark::DoNotOptimize(p.commitment_hash(key));
}
BENCHMARK(BM_CommitmentHash);

void BM_PublicParamsSanityCheck(benchmark::State& state) {
    const auto p = large_moe_statement();
    for (auto _ : state) benchmark::DoNotOptimize(sanity_checks::public_params_sanity_check(p));
}
BENCHMARK(BM_PublicParamsSanityCheck);

}  // namespace
