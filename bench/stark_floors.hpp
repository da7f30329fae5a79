// Shared by the STARK benchmarks: wall-clock timing, timing-tree lookups and
// the bare commitment floors of a trace (its LDE on the pool, then the Merkle
// tree over the LDE rows), measured in the caller's run.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/pool.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/util/bits.hpp"
#include "trovek/util/timing.hpp"

namespace stark_bench {

template <class Fn>
double time_it(Fn&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double seconds_of(const trovek::util::timing::TimingTree& tree, const std::string& name) {
    for (const auto& c : tree.children()) {
        if (c.name() == name) return c.seconds();
    }
    return 0;
}

struct Floors {
    double lde = 0;
    double merkle = 0;
};

template <class Hasher>
Floors commitment_floors(std::span<const trovek::field::PolynomialValues<trovek::field::GoldilocksField>> trace,
                         std::size_t rate_bits, std::size_t cap_height) {
    using F = trovek::field::GoldilocksField;
    Floors out;
    std::vector<std::vector<F>> lde(trace.size());
    out.lde = time_it([&] {
        platform::pool::for_each_index(trace.size(), [&](std::size_t c) {
            auto coeffs = trovek::field::PolynomialValues<F>(trace[c].values).ifft();
            lde[c] = coeffs.padded(coeffs.len() << rate_bits).coset_fft_with_options(F::coset_shift(), rate_bits).values;
        });
    });
    // Row r of the LDE is leaf rev(r).
    const std::size_t n = lde[0].size();
    const std::size_t bits = trovek::util::log2_strict(n);
    trovek::hash::leaf_rows::LeafRows leaves(n, lde.size());
    platform::pool::for_each_index(n, [&](std::size_t r) {
        const auto row = leaves.row(trovek::util::reverse_bits(r, bits));
        for (std::size_t c = 0; c < lde.size(); ++c) row[c] = lde[c][r];
    });
    lde.clear();
    lde.shrink_to_fit();
    out.merkle = time_it([&] {
        auto tree = trovek::hash::merkle_tree::MerkleTree<Hasher>::new_tree(std::move(leaves), cap_height);
        benchmark::DoNotOptimize(tree.cap);
    });
    return out;
}

// The prover's stage times, the floors, the trace commitment against them,
// and the process's peak resident set so far.
inline void stage_counters(benchmark::State& state, const trovek::util::timing::TimingTree& timing,
                           const Floors& floors) {
    const double commit = seconds_of(timing, "compute trace commitment");
    state.counters["trace_commit"] = commit;
    state.counters["aux_commit"] = seconds_of(timing, "compute auxiliary polynomials commitment");
    state.counters["helper_cols"] = seconds_of(timing, "compute lookup helper columns");
    state.counters["quotient"] = seconds_of(timing, "compute quotient polys");
    state.counters["quotient_commit"] = seconds_of(timing, "compute quotient commitment");
    state.counters["openings_proof"] = seconds_of(timing, "compute openings proof");
    state.counters["floor_lde"] = floors.lde;
    state.counters["floor_merkle"] = floors.merkle;
    state.counters["commit_vs_floor"] = commit / (floors.lde + floors.merkle);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace stark_bench
