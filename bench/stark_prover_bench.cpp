// STARK prover on a synthetic AIR shaped like the mining STARK: 1336 columns,
// 48 public inputs, 297 degree-3 constraints (d = a b c over groups of four
// columns), 15 logUp lookups with 130 looking columns against one byte table
// (8, 10, 16, 64, 8, 8, 8 and eight single looking columns), three
// challenges, the mining configuration's FRI settings (rate 2 below 2^15
// rows, rate 1 from there, cap height 5, 18 proof-of-work bits).
//
// Counters per run (seconds unless named otherwise):
//   trace_check                 the native pre-check of the trace
//   trace_commit, aux_commit, quotient, quotient_commit, openings_proof
//                               the prover's stages (timing-tree scopes)
//   floor_lde, floor_merkle     the bare inverse FFT + coset LDE of every
//                               column on the pool, and the bare Merkle tree
//                               over the same LDE rows, measured in this run
//   commit_vs_floor             trace_commit / (floor_lde + floor_merkle)
//   peak_rss_MiB                the process's peak resident set so far
// Sizes run in increasing order, so the peak belongs to the largest size.
#include <sys/resource.h>

#include <chrono>
#include <random>

#include <benchmark/benchmark.h>

#include "platform/pool.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/plonk/config.hpp"
#include "trovek/util/bit_reverse.hpp"
#include "vindra/prover.hpp"

namespace {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;
using F = GoldilocksField;
using C = trovek::plonk::config::PoseidonGoldilocksConfig;
using namespace vindra;

// One entry per lookup giving how many consecutive looking columns it reads. The entries sum to
// 8+10+16+64+8+8+8+8 = 130, which must equal kNumLooking, or the last lookup runs into the group
// columns.
constexpr std::size_t kLookingCounts[] = {8, 10, 16, 64, 8, 8, 8, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr std::size_t kNumLookups = 15;
constexpr std::size_t kTableCol = 0;
constexpr std::size_t kFirstFrequencyCol = 1;
// Column layout: column 0 is the table, columns 1..15 are one frequency column per lookup, looking
// columns start at 16, and groups start at 16 + 130 = 146.
constexpr std::size_t kFirstLookingCol = kFirstFrequencyCol + kNumLookups;
constexpr std::size_t kNumLooking = 130;
constexpr std::size_t kFirstGroupCol = kFirstLookingCol + kNumLooking;

struct SyntheticStark {
    static constexpr std::size_t COLUMNS = 1336;
    static constexpr std::size_t PUBLIC_INPUTS = 48;
    // (1336 - 146) / 4 truncates 297.5 to 297 groups covering columns 146..1333. Columns 1334 and
    // 1335 get random values in trace() but no constraint reads them.
    static constexpr std::size_t GROUPS = (COLUMNS - kFirstGroupCol) / 4;

    // Matches the highest degree below, the product a*b*c in each group constraint.
    std::size_t constraint_degree() const { return 3; }

    std::vector<lookup::Lookup> lookups() const {
        std::vector<lookup::Lookup> out;
        std::size_t col = kFirstLookingCol;
        for (std::size_t l = 0; l < kNumLookups; ++l) {
            const std::size_t k = kLookingCounts[l];
            // Lookup l reads looking columns [col, col + k) against table column 0 and counts
            // through frequency column 1 + l. Its filter is built from Filter::always() and k.
            out.push_back({lookup::Column::singles_range(col, col + k), lookup::Column::single(kTableCol),
                           lookup::Column::single(kFirstFrequencyCol + l),
                           lookup::Filter::from_elem(lookup::Filter::always(), k)});
            // Advances to the next lookup's first looking column: after lookup 0 col is 24, and
            // after lookup 3 it is 16 + 98 = 114.
            col += k;
        }
        return out;
    }

    template <class T, class U, class Consumer>
    void eval_constraints_packed(const stark::Frame<SyntheticStark, T, U>& frame, Consumer& consumer) const {
        const auto& l = frame.local_values;
        for (std::size_t g = 0; g < GROUPS; ++g) {
            const std::size_t c = kFirstGroupCol + 4 * g;
            // Group g spans columns c..c+3 with c = 146 + 4g; d = a*b*c is the only degree-3 term.
            consumer.constraint(l[c + 3] - l[c] * l[c + 1] * l[c + 2]);
        }
        // Together with the transition below, this pins the table column to 0, 1, 2, …, which is
        // what trace() writes.
        consumer.constraint_first_row(l[kTableCol]);
        consumer.constraint_transition(frame.next_values[kTableCol] - l[kTableCol] - T::one());
    }

    // Table column = row index (values 0 .. n - 1, looking values are bytes).
    static std::vector<PolynomialValues<F>> trace(std::size_t degree_bits) {
        const std::size_t n = std::size_t{1} << degree_bits;
        std::vector<std::vector<F>> cols(COLUMNS);
        // Columns are filled in parallel, each from an RNG seeded by its own index, so the trace
        // is the same on every run whatever the pool's scheduling. Frequency columns 1..15 are
        // only resized here and counted further down.
        platform::pool::for_each_index(COLUMNS, [&](std::size_t c) {
            std::mt19937_64 rng(c);
            auto& v = cols[c];
            v.resize(n);
            if (c == kTableCol) {
                for (std::size_t r = 0; r < n; ++r) v[r] = F(r);
            } else if (c >= kFirstLookingCol && c < kFirstGroupCol) {
                // Looking values are bytes 0..255. They are all present in the table only when n
                // >= 256; the benchmark sizes start at 2^13.
                for (auto& x : v) x = F(rng() & 0xff);
            } else if (c >= kFirstGroupCol) {
                for (auto& x : v) x = F(rng() % F::ORDER);
            }
        });
        // This runs after the parallel fill, overwriting each group's random fourth column with
        // the product, so every row satisfies the group constraint.
        for (std::size_t g = 0; g < GROUPS; ++g) {
            const std::size_t c = kFirstGroupCol + 4 * g;
            for (std::size_t r = 0; r < n; ++r) cols[c + 3][r] = cols[c][r] * cols[c + 1][r] * cols[c + 2][r];
        }
        std::size_t col = kFirstLookingCol;
        for (std::size_t l = 0; l < kNumLookups; ++l) {
            auto& freq = cols[kFirstFrequencyCol + l];
            for (std::size_t k = 0; k < kLookingCounts[l]; ++k, ++col) {
                // canonical() of a byte is the table row holding that byte, so freq[v] counts
                // occurrences of v across lookup l's columns. For example, byte 7 seen twice in
                // lookup 0's eight columns gives cols[1][7] = 2.
                for (const F v : cols[col]) freq[v.canonical()] += F::one();
            }
        }
        std::vector<PolynomialValues<F>> out;
        for (auto& c : cols) out.emplace_back(std::move(c));
        return out;
    }
};

config::StarkConfig mining_like_config(std::size_t degree_bits) {
    // Rate 2 below 2^15 rows and rate 1 from 2^15 on, so sizes 13 and 15 straddle the switch.
    const std::size_t rate_bits = degree_bits < 15 ? 2 : 1;
    // Rounds (120 - 18) / rate_bits up: 51 queries at rate 2 and 102 at rate 1. This way rate_bits
    // * queries + 18 reaches 120.
    const std::size_t queries = (120 - 18 + rate_bits - 1) / rate_bits;
    return {120, 3,
            trovek::fri::FriConfig{rate_bits, 5, 18, trovek::fri::reduction_strategies::ConstantArityBits{4, 7}, queries},
            {}};
}

// Searches only the tree's direct children and returns 0 when no child has the name, so a renamed
// scope shows as a zero counter instead of an error.
double seconds_of(const trovek::util::timing::TimingTree& tree, const std::string& name) {
    for (const auto& c : tree.children()) {
        if (c.name() == name) return c.seconds();
    }
    return 0;
}

template <class Fn>
double time_it(Fn&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SyntheticStarkProve(benchmark::State& state) {
    const std::size_t degree_bits = static_cast<std::size_t>(state.range(0));
    const auto cfg = mining_like_config(degree_bits);
    // The public inputs and digest are value-initialized; the constraints above read no public
    // input.
    const std::array<F, 48> pis{};
    const std::array<F, 4> digest{};
    const SyntheticStark stark;
    for (auto _ : state) {
        // Trace generation, both floors and the trace check run paused, so the benchmark's own
        // time covers only proving; the floors are timed by hand with time_it.
        state.PauseTiming();
        auto trace = SyntheticStark::trace(degree_bits);

        // Floors: the bare LDE of every column, then the bare tree over its rows.
        std::vector<std::vector<F>> lde(trace.size());
        const double floor_lde = time_it([&] {
            platform::pool::for_each_index(trace.size(), [&](std::size_t c) {
                // Interpolate each column, pad the coefficients to n << rate_bits and evaluate on
                // the coset. For example, 2^13 rows at rate 2 give 2^15 LDE points per column.
                auto coeffs = PolynomialValues<F>(trace[c].values).ifft();
                lde[c] = coeffs.padded(coeffs.len() << cfg.fri_config.rate_bits)
                             .coset_fft_with_options(F::coset_shift(), cfg.fri_config.rate_bits)
                             .values;
            });
        });
        // Transposes to row-major: rows[r] holds all 1336 column values at LDE point r. This copy
        // is outside both floor timers.
        std::vector<std::vector<F>> rows(lde[0].size(), std::vector<F>(lde.size()));
        platform::pool::for_each_index(rows.size(), [&](std::size_t r) {
            for (std::size_t c = 0; c < lde.size(); ++c) rows[r][c] = lde[c][r];
        });
        // The column-major copy is released before the tree is built, lowering the peak resident
        // set.
        lde.clear();
        lde.shrink_to_fit();
        // Bit-reverses the row order, untimed, before the rows become tree leaves.
        trovek::util::reverse_index_bits_in_place(std::span<std::vector<F>>(rows));
        const double floor_merkle = time_it([&] {
            auto tree = trovek::hash::merkle_tree::MerkleTree<C::Hasher>::new_tree(std::move(rows),
                                                                                 cfg.fri_config.cap_height);
            benchmark::DoNotOptimize(tree.cap);
        });
        rows.clear();

        const double check = time_it([&] {
            // A failed check marks the run as errored but does not leave the loop; proving still
            // runs.
            if (!trace_check::check_trace(stark, trace, pis)) state.SkipWithError("trace check failed");
        });
        state.ResumeTiming();

        trovek::util::timing::TimingTree timing;
        prover::ProveOptions options;
        // The check already ran in the paused section, so it is not repeated inside the timed
        // prove.
        options.check_trace = false;  // timed separately above
        auto result = prover::prove_and_get_zeta<C>(stark, cfg, std::move(trace), pis, timing, digest, options);
        if (!result) state.SkipWithError(result.error().message().c_str());
        benchmark::DoNotOptimize(result);

        state.PauseTiming();
        const double commit = seconds_of(timing, "compute trace commitment");
        state.counters["trace_check"] = check;
        state.counters["trace_commit"] = commit;
        state.counters["aux_commit"] = seconds_of(timing, "compute auxiliary polynomials commitment");
        state.counters["helper_cols"] = seconds_of(timing, "compute lookup helper columns");
        state.counters["quotient"] = seconds_of(timing, "compute quotient polys");
        state.counters["quotient_commit"] = seconds_of(timing, "compute quotient commitment");
        state.counters["openings_proof"] = seconds_of(timing, "compute openings proof");
        state.counters["floor_lde"] = floor_lde;
        state.counters["floor_merkle"] = floor_merkle;
        // Ratio of the real commit to its bare floor. For example, a 3.0 s commit against floors
        // of 2.0 s and 0.5 s gives 1.2.
        state.counters["commit_vs_floor"] = commit / (floor_lde + floor_merkle);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB.
        state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        // Replacing the result while timing is paused frees the proof outside the timed region
        // rather than at the end of the iteration.
        result = std::unexpected(platform::Error("released"));
        state.ResumeTiming();
    }
}

// Arguments rise 13, 15, 16 so the peak RSS counter of the last run belongs to the largest size.
// Real time is used because proving runs on the pool's threads.
BENCHMARK(BM_SyntheticStarkProve)->Arg(13)->Arg(15)->Arg(16)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
