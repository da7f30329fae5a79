// The recursion of proof versions 2 and 3 on mined blocks of 2^13 and 2^15
// rows: circuit builds (once per key), the proof by stage, verification and
// the proof's size, with the STARK proof of the same run as the baseline.
//
// Counters per size (seconds unless named otherwise):
//   build_circuits         compile_circuits in prover mode (both circuits)
//   trace_gen              row program, trace generation, column-major copy
//   stark                  the STARK proof (baseline)
//   circuit1_first, circuit2_first
//                          first proofs with fresh circuits (they record the
//                          witness schedules)
//   circuit1, circuit2     later proofs (schedules replayed)
//   prove_total            trace_gen + stark + circuit1 + circuit2
//   prove_vs_stark         prove_total / stark
//   verify_ms              LumraRecursion::verify (median of 9, milliseconds)
//   proof_bytes            compact proof size
//   circuit1_bits, circuit2_bits
//                          log2 of the circuits' rows
//   peak_rss_MiB           the process's peak resident set so far (sizes run
//                          in increasing order, so it belongs to the largest)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

#include "holvex/api/compiled_params.hpp"
#include "holvex/circuit/lumra_circuit.hpp"
#include "holvex/circuit/lumra_stark.hpp"
#include "holvex/circuit/lumra_trace.hpp"
#include "holvex/circuit/recursion_chain.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/ffi/plain_proof.hpp"

namespace {

using namespace holvex;
using circuit::lumra_circuit::LumraCircuitParams;
using circuit::lumra_circuit::LumraRecursion;
using circuit::lumra_circuit::LumraRecursionVersion;
using circuit::lumra_stark::LumraStark;
using F = trovek::field::GoldilocksField;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since t on the steady clock, as a double.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Builds a periodic pattern of three (a, b) pairs from one length; for length 4 the shape is
// {1,4}, {4,1}, {4,1}.
api::proof::PeriodicPattern pattern(std::uint32_t length) {
    api::proof::PeriodicPattern p;
    p.shape = {{{1, length}, {length, 1}, {length, 1}}};
    return p;
}

struct Block {
    api::proof::PublicProofParams public_params;
    api::proof::PrivateProofParams private_params;
};

// Mines a block of 8 * rows by 8 * cols with common dimension k and the given rank, then parses
// the plain proof back into public and private parameters; either failure throws runtime_error
// carrying the error's message.
Block mine_block(std::uint32_t rows, std::uint32_t cols, std::uint32_t k, std::uint16_t rank) {
    api::proof::IncompleteBlockHeader header;
    header.version = 1;
    header.nbits = 0x207fffff;
    api::proof::MiningConfiguration cfg;
    cfg.common_dim = k;
    cfg.rank = rank;
    cfg.rows_pattern = pattern(rows);
    cfg.cols_pattern = pattern(cols);
    auto plain = ffi::mine::mine(8 * rows, 8 * cols, k, header, cfg, std::nullopt, false, false);
    if (!plain) throw std::runtime_error(plain.error().message());
    auto parsed = ffi::plain_proof::PlainProof::parse_proof(*plain, header, false);
    if (!parsed) throw std::runtime_error(parsed.error().message());
    return {std::move(parsed->first), std::move(parsed->second)};
}


// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB; it is the peak of the whole
// process, not of this iteration.
double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// (tile rows, tile cols, k, rank): 2^13 (the smallest honest job) and 2^15.
constexpr std::uint32_t kShapes[][4] = {{4, 8, 1024, 64}, {16, 16, 1024, 16}};

void BM_LumraRecursion(benchmark::State& state) {
    // range(0) picks the row of kShapes: 0 for the 2^13 shape, 1 for 2^15.
    const auto [rows, cols, k, rank] = kShapes[state.range(0)];
    Block block = mine_block(rows, cols, k, static_cast<std::uint16_t>(rank));
    for (auto _ : state) {
        // A fresh cache each iteration makes compile_circuits build both circuits from nothing, so
        // the first proofs below run on fresh circuits.
        circuit::circuit_utils::CircuitCache cache;
        // Trace.
        auto t = Clock::now();
        LumraStark stark;
        stark.config = *circuit::lumra_stark::LumraStarkConfig::create(block.public_params);
        auto trace = *circuit::lumra_trace::generate_trace(stark.chips.initial_accumulators, *stark.config,
                                                           stark.lookups(), block.public_params, block.private_params);
        // to_columns falls inside the trace_gen interval, so the column-major copy is counted
        // there.
        auto columns = circuit::lumra_trace::to_columns(trace.rows);
        const double trace_gen = since(t);
        // log2_strict gives the exponent of the row count, which sizes the circuit parameters;
        // 8192 rows give bits = 13.
        const std::size_t bits = trovek::util::log2_strict(trace.rows.size());
        const auto params = LumraCircuitParams::defaults(bits);

        t = Clock::now();
        // The third argument true selects prover mode; a failure marks the run as skipped with the
        // error message.
        if (auto r = LumraRecursion::compile_circuits(params, cache, true); !r) state.SkipWithError(r.error().message().c_str());
        state.counters["build_circuits"] = since(t);

        auto pp = block.public_params;
        // Copies public inputs 40 to 47 into hash_jackpot low byte first: input 40 fills bytes 0
        // to 3, input 47 bytes 28 to 31, and a word 0x0A0B0C0D becomes bytes 0D, 0C, 0B, 0A.
        for (std::size_t i = 0; i < 8; ++i) {
            const auto w = static_cast<std::uint32_t>(trace.public_inputs[40 + i].canonical());
            for (std::size_t b = 0; b < 4; ++b) pp.hash_jackpot[4 * i + b] = static_cast<std::uint8_t>(w >> (8 * b));
        }
        // The commitment is taken after the jackpot bytes are written, so it covers the values the
        // trace produced.
        const auto commitment = *pp.public_data_commitment(params);
        const auto config = circuit::circuit_utils::stark_config(params, LumraStark::preprocessed_indices());
        // The first-circuit prover is the cache's first entry, filled by compile_circuits just
        // above.
        auto& first = cache.first_provers.begin()->second;

        double stark_s = 0, c1[2] = {0, 0}, c2[2] = {0, 0};
        std::vector<std::uint8_t> proof_bytes;
        F zeta_c0, zeta_c1;
        // Two identical runs: index 0 keeps the first-proof times and index 1 the later ones,
        // while proof_bytes and zeta end up holding run 1's values.
        for (int run = 0; run < 2; ++run) {
            // The prover takes its columns by move, so each run gets its own copy and columns
            // stays intact for the second run.
            auto cols_copy = columns;
            t = Clock::now();
            trovek::util::timing::TimingTree timing;
            auto proved = vindra::prover::prove_and_get_zeta<circuit::circuit_utils::Poseidon>(
                LumraStark{}, config, std::move(cols_copy), trace.public_inputs, timing, commitment);
            if (!proved) state.SkipWithError(proved.error().message().c_str());
            stark_s = since(t);
            const auto& [stark_proof, zeta] = *proved;
            t = Clock::now();
            trovek::iop::witness::PartialWitness witness;
            (void)LumraRecursionVersion::set_stark_proof(witness, first.stark_proof_target, stark_proof, bits);
            std::vector<trovek::field::QuadraticExtension> at_zeta, at_g_zeta;
            // Collects, in the config's column order, each preprocessed column's openings at zeta
            // and at g*zeta, which first_public_values combines with the public inputs, commitment
            // and zeta.
            for (const std::size_t c : config.preprocessed_columns) {
                at_zeta.push_back(stark_proof.proof.openings.local_values[c]);
                at_g_zeta.push_back(stark_proof.proof.openings.next_values[c]);
            }
            const auto values = circuit::circuit_utils::first_public_values(stark_proof.public_inputs, commitment, zeta,
                                                                           at_zeta, at_g_zeta);
            auto p1 = circuit::circuit_utils::prove_first_circuit(first, std::move(witness), values);
            if (!p1) state.SkipWithError(p1.error().message().c_str());
            c1[run] = since(t);
            t = Clock::now();
            // The second circuit is proved from the first proof with the first circuit's common
            // data, then packed into the compact form whose bytes are verified below.
            auto p2 = circuit::circuit_utils::prove_second_circuit(params, cache, first.common, *p1);
            if (!p2) state.SkipWithError(p2.error().message().c_str());
            trovek::plonk::proof::CompactProofWithPublicInputs compact{std::move(p2->proof), std::move(p2->public_inputs)};
            proof_bytes = compact.to_proof_bytes();
            c2[run] = since(t);
            // zeta is kept as its two coordinates so the verifier's inputs can be rebuilt after
            // the loop.
            zeta_c0 = zeta.c0;
            zeta_c1 = zeta.c1;
        }

        // Verification with the verifier's own values.
        const auto compiled = pp.compile();
        // Apart from the commitment and zeta, the verifier inputs come from pp.compile and pp
        // rather than from the prover's state.
        circuit::lumra_circuit::LumraVerifierPIs pis;
        pis.job_key = circuit::lumra_circuit::field_words(compiled.job_key);
        pis.seed_2 = circuit::lumra_circuit::field_words(compiled.seeds.second);
        pis.hash_a = circuit::lumra_circuit::field_words(pp.hash_a);
        pis.hash_b = circuit::lumra_circuit::field_words(pp.hash_b);
        pis.jackpot_hash = circuit::lumra_circuit::field_words(pp.hash_jackpot);
        pis.public_data_commitment = commitment;
        pis.zeta = trovek::field::QuadraticExtension(zeta_c0, zeta_c1);
        pis.preprocessed_columns = *LumraStark::preprocessed_columns(compiled);
        std::vector<double> verify_ms;
        // Nine timed verifications; after sorting, element 4 is the median reported as verify_ms.
        for (int i = 0; i < 9; ++i) {
            t = Clock::now();
            const auto ok = LumraRecursion::verify(params, cache, pis, proof_bytes);
            verify_ms.push_back(since(t) * 1e3);
            // Both a verifier error and a false result mark the run as failed.
            if (!ok || !*ok) state.SkipWithError("verification failed");
        }
        std::sort(verify_ms.begin(), verify_ms.end());

        // rows is 2^bits, the trace's length.
        state.counters["rows"] = static_cast<double>(std::size_t{1} << bits);
        state.counters["trace_gen"] = trace_gen;
        state.counters["stark"] = stark_s;
        state.counters["circuit1_first"] = c1[0];
        state.counters["circuit2_first"] = c2[0];
        state.counters["circuit1"] = c1[1];
        state.counters["circuit2"] = c2[1];
        // The total takes the later-run circuit times, not the first-run ones.
        const double total = trace_gen + stark_s + c1[1] + c2[1];
        state.counters["prove_total"] = total;
        state.counters["prove_vs_stark"] = total / stark_s;
        state.counters["verify_ms"] = verify_ms[4];
        state.counters["proof_bytes"] = static_cast<double>(proof_bytes.size());
        // degree_bits of each circuit's common data is the log2 of that circuit's rows.
        state.counters["circuit1_bits"] = static_cast<double>(first.common.degree_bits());
        state.counters["circuit2_bits"] =
            static_cast<double>(cache.second_provers.begin()->second.common.degree_bits());
        state.counters["peak_rss_MiB"] = peak_rss_mib();
    }
}

// Iterations(1) runs each size exactly once, with argument 0 before argument 1.
BENCHMARK(BM_LumraRecursion)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
