// The mining STARK on mined blocks of 2^13, 2^14 and 2^15 rows: trace
// generation and the STARK proof by stage, beside the bare LDE + Merkle
// floors of the same trace measured in the same run.
//
// Counters per run (seconds unless named otherwise):
//   trace_gen                   STARK construction (row program) + trace
//                               generation + the column-major copy
//   trace_gen_vs_proof          trace_gen / the proof's wall time
//   trace_commit, aux_commit, helper_cols, quotient, quotient_commit,
//   openings_proof              the prover's stages (timing-tree scopes)
//   quotient_share              quotient / the proof's wall time
//   floor_lde, floor_merkle     bare inverse FFT + coset LDE of every column,
//                               bare Merkle tree over the LDE rows
//   commit_vs_floor             trace_commit / (floor_lde + floor_merkle)
//   peak_rss_MiB                the process's peak resident set so far
// Sizes run in increasing order, so the peak belongs to the largest size.
#include <sys/resource.h>

#include <chrono>

#include <benchmark/benchmark.h>

#include "bench/stark_floors.hpp"

#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "platform/pool.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/util/bit_reverse.hpp"
#include "vindra/prover.hpp"

namespace {

using namespace holvex;
using trovek::field::PolynomialValues;
using F = trovek::field::GoldilocksField;
using C = trovek::plonk::config::PoseidonGoldilocksConfig;
using circuit::lumra_stark::LumraStark;

api::proof::PeriodicPattern pattern(std::uint32_t length) {
    api::proof::PeriodicPattern p;
    p.shape = {{{1, length}, {length, 1}, {length, 1}}};
    return p;
}

struct Block {
    api::proof::PublicProofParams public_params;
    api::proof::PrivateProofParams private_params;
};

// A dense block with a side x side tile and common dimension k, rank 16.
Block mine_block(std::uint32_t side, std::uint32_t k) {
    api::proof::IncompleteBlockHeader header;
    header.version = 1;
    header.nbits = 0x207fffff;
    api::proof::MiningConfiguration cfg;
    cfg.common_dim = k;
    cfg.rank = 16;
    cfg.rows_pattern = pattern(side);
    cfg.cols_pattern = pattern(side);
    auto plain = ffi::mine::mine(side, side, k, header, cfg, std::nullopt, false, true);
    if (!plain) throw std::runtime_error(plain.error().message());
    auto parsed = ffi::plain_proof::PlainProof::parse_proof(*plain, header, true);
    if (!parsed) throw std::runtime_error(parsed.error().message());
    return {std::move(parsed->first), std::move(parsed->second)};
}

vindra::config::StarkConfig mining_config(std::size_t degree_bits) {
    const std::size_t rate_bits = degree_bits < 15 ? 2 : 1;
    const std::size_t queries = (120 - 18 + rate_bits - 1) / rate_bits;
    return {120, 3,
            trovek::fri::FriConfig{rate_bits, 5, 18, trovek::fri::reduction_strategies::ConstantArityBits{4, 7}, queries},
            LumraStark::preprocessed_indices()};
}

using stark_bench::seconds_of;
using stark_bench::time_it;

// (tile side, k) giving 2^13, 2^14 and 2^15 rows.
constexpr std::uint32_t kShapes[][2] = {{4, 256}, {16, 512}, {16, 1024}};

void BM_LumraStarkProve(benchmark::State& state) {
    const auto [side, k] = kShapes[state.range(0)];
    const Block block = mine_block(side, k);
    const std::array<F, 4> digest{};
    for (auto _ : state) {
        state.PauseTiming();
        LumraStark stark;
        circuit::lumra_trace::Trace trace;
        std::vector<PolynomialValues<F>> columns;
        const double gen = time_it([&] {
            stark.config = *circuit::lumra_stark::LumraStarkConfig::create(block.public_params);
            trace = *circuit::lumra_trace::generate_trace({}, *stark.config, stark.lookups(), block.public_params,
                                                          block.private_params);
            columns = circuit::lumra_trace::to_columns(trace.rows);
        });
        const std::size_t degree_bits = trovek::util::log2_strict(trace.rows.size());
        trace.rows = {};
        const auto cfg = mining_config(degree_bits);

        // Floors: the bare LDE of every column, then the bare tree over its rows.
        const auto floors = stark_bench::commitment_floors<C::Hasher>(columns, cfg.fri_config.rate_bits,
                                                                      cfg.fri_config.cap_height);
        state.ResumeTiming();

        trovek::util::timing::TimingTree timing;
        vindra::prover::ProveOptions options;
        options.check_trace = false;
        double proof_seconds = 0;
        platform::Result<vindra::prover::ProofAndZeta<C>> result = std::unexpected(platform::Error("not run"));
        proof_seconds = time_it([&] {
            result = vindra::prover::prove_and_get_zeta<C>(stark, cfg, std::move(columns), trace.public_inputs, timing,
                                                           digest, options);
        });
        if (!result) state.SkipWithError(result.error().message().c_str());

        state.PauseTiming();
        const double quotient = seconds_of(timing, "compute quotient polys");
        state.counters["rows"] = static_cast<double>(std::size_t{1} << degree_bits);
        state.counters["trace_gen"] = gen;
        state.counters["proof"] = proof_seconds;
        state.counters["trace_gen_vs_proof"] = gen / proof_seconds;
        state.counters["quotient_share"] = quotient / proof_seconds;
        stark_bench::stage_counters(state, timing, floors);
        result = std::unexpected(platform::Error("released"));
        state.ResumeTiming();
    }
}

BENCHMARK(BM_LumraStarkProve)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
