// FRI benchmarks.
//
// Commitments of the system's batch shapes, by stage, each beside its floor
// measured in the same run:
//  - lde_s: the per-column LDEs (shift, zero-factor FFT, shared root table)
//    on the pool; fft_floor_s: the same FFTs in place on ready buffers (the
//    same butterflies, no shift, no allocation); lde_over_fft = lde_s / fft_floor_s.
//  - transpose_s: columns to bit-reversed rows.
//  - merkle_s: MerkleTree::new_tree on the rows; hash_floor_s: the same leaf
//    and pair hashes in flat parallel loops (no tree layout);
//    merkle_over_hash = merkle_s / hash_floor_s.
// Stage figures are the fastest of the iterations (the machine may be
// shared). An untimed commitment runs first (memory mapped as in steady proving).
// The LDE columns and the leaf rows are single buffers of up to hundreds of
// MB: the C library's allocator returns them to the kernel when freed, so
// here lde_s and transpose_s include their fresh pages' faults on every
// commitment; the Python module's jemalloc keeps and reuses them.
// Shapes: 135 polynomials of 2^12 coefficients at rate 3 (also with every
// stage on one thread, free of pool contention) and 139 at rate 7
// with salts (BLAKE3 hasher), 1594 of 2^13 at rate 1 (Poseidon).
//
// Grinding: proof-of-work candidates per second on the pool and on one
// thread, for both hashers, in the work-item sizes of their configurations,
// beside the rate of bare permutations in the same grouping.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <random>

#include "platform/pool.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/fri/oracle.hpp"
#include "trovek/fri/prover.hpp"
#include "trovek/hash/blake3_perm.hpp"
#include "trovek/hash/merkle_tree.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/plonk/config.hpp"

namespace {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialCoeffs;
namespace oracle = trovek::fri::oracle;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::vector<PolynomialCoeffs<GoldilocksField>> random_polys(std::size_t count, std::size_t len) {
    std::vector<PolynomialCoeffs<GoldilocksField>> out(count);
    platform::pool::for_each_index(count, [&](std::size_t c) {
        std::mt19937_64 rng(c + 1);
        std::vector<GoldilocksField> v(len);
        for (auto& x : v) x = GoldilocksField(rng() % GoldilocksField::ORDER);
        out[c] = PolynomialCoeffs<GoldilocksField>(std::move(v));
    });
    return out;
}

// The leaf and pair hashes of a tree over `rows` with the given cap, flat.
template <class H>
void bare_hashing(const trovek::hash::leaf_rows::LeafRows& rows, std::size_t cap_height) {
    using Hash = typename H::Hash;
    std::vector<Hash> layer(rows.size());
    const auto all = rows.view();
    platform::pool::for_each_chunk(rows.size(), 256, [&](std::size_t b, std::size_t e) {
        trovek::hash::merkle_tree::detail::leaf_digests<H>(all.subview(b, e - b), layer.data() + b);
    });
    while (layer.size() > (std::size_t{1} << cap_height)) {
        std::vector<Hash> next(layer.size() / 2);
        platform::pool::for_each_chunk(next.size(), 256, [&](std::size_t b, std::size_t e) {
            trovek::hash::merkle_tree::detail::pair_digests<H>(layer.data() + 2 * b, next.data() + b, e - b);
        });
        layer = std::move(next);
    }
    benchmark::DoNotOptimize(layer.data());
}

template <class C>
void BM_Commit(benchmark::State& st) {
    using H = typename C::Hasher;
    const std::size_t count = static_cast<std::size_t>(st.range(0));
    const std::size_t degree_bits = static_cast<std::size_t>(st.range(1));
    const std::size_t rate_bits = static_cast<std::size_t>(st.range(2));
    const bool blinding = st.range(3) != 0;
    const bool one_thread = st.range(4) != 0;
    const std::size_t cap_height = 5;
    const auto polys = random_polys(count, std::size_t{1} << degree_bits);
    const std::size_t n_lde = std::size_t{1} << (degree_bits + rate_bits);
    const auto table = trovek::field::fft_root_table<GoldilocksField>(n_lde);

    // One untimed commitment first, so that every stage measured below finds
    // its memory already mapped by the allocator, as in a prover that
    // commits again and again.
    {
        trovek::util::timing::TimingTree timing;
        auto warm = oracle::PolynomialBatch<C>::from_coeffs(polys, rate_bits, blinding, cap_height, timing, &table);
        benchmark::DoNotOptimize(warm.merkle_tree.cap);
    }
    double lde = 1e9, fft = 1e9, transpose = 1e9, merkle = 1e9, hashing = 1e9;
    const auto in_arena = [&](const std::function<void()>& f) {
        if (one_thread) {
            platform::pool::run_limited(1, f);
        } else {
            f();
        }
    };
    for (auto _ : st) {
        // Floor: the same transforms on ready buffers.
        st.PauseTiming();
        std::vector<std::vector<GoldilocksField>> ready(count);
        platform::pool::for_each_index(count, [&](std::size_t c) {
            ready[c].resize(n_lde);
            std::copy(polys[c].coeffs.begin(), polys[c].coeffs.end(), ready[c].begin());
        });
        st.ResumeTiming();
        auto t = Clock::now();
        in_arena([&] {
            platform::pool::for_each_index(
                count, [&](std::size_t c) { trovek::field::fft_classic<GoldilocksField>(ready[c], rate_bits, table); });
        });
        fft = std::min(fft, seconds_since(t));
        ready = {};

        std::optional<oracle::detail::LdeColumns> columns;
        t = Clock::now();
        in_arena([&] { columns = oracle::detail::lde_columns(polys, rate_bits, blinding, &table, {}); });
        lde = std::min(lde, seconds_since(t));

        trovek::hash::leaf_rows::LeafRows rows;
        t = Clock::now();
        in_arena([&] { rows = oracle::detail::bit_reversed_rows(*columns); });
        transpose = std::min(transpose, seconds_since(t));
        columns.reset();

        t = Clock::now();
        in_arena([&] { bare_hashing<H>(rows, cap_height); });
        hashing = std::min(hashing, seconds_since(t));

        trovek::hash::merkle_tree::MerkleTree<H> tree;
        t = Clock::now();
        in_arena([&] { tree = trovek::hash::merkle_tree::MerkleTree<H>::new_tree(std::move(rows), cap_height); });
        merkle = std::min(merkle, seconds_since(t));
        benchmark::DoNotOptimize(tree.cap);
        st.PauseTiming();
        tree = {};
        st.ResumeTiming();
    }
    st.counters["lde_s"] = lde;
    st.counters["fft_floor_s"] = fft;
    st.counters["lde_over_fft"] = lde / fft;
    st.counters["transpose_s"] = transpose;
    st.counters["merkle_s"] = merkle;
    st.counters["hash_floor_s"] = hashing;
    st.counters["merkle_over_hash"] = merkle / hashing;
    st.SetLabel(fmt::format("{} x 2^{} rate {}{} on {} thread(s)", count, degree_bits, rate_bits,
                            blinding ? " salted" : "", one_thread ? 1 : platform::pool::num_threads()));
}

BENCHMARK_TEMPLATE(BM_Commit, trovek::plonk::config::Blake3GoldilocksConfig)
    ->Args({135, 12, 3, 0, 1})
    ->Args({135, 12, 3, 0, 0})
    ->Args({139, 12, 7, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Commit, trovek::plonk::config::PoseidonGoldilocksConfig)
    ->Args({1594, 13, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// Candidates per second: scans of work items (2^(bits - 16) candidates)
// that never hit (64 leading zeros required), on the pool or one thread.
template <class H>
void BM_Grinding(benchmark::State& st) {
    const std::uint32_t bits = static_cast<std::uint32_t>(st.range(0));
    const bool one_thread = st.range(1) == 1;
    trovek::iop::challenger::Challenger<H> challenger;
    challenger.observe_element(GoldilocksField(17));
    const trovek::fri::prover::detail::PowState<H> pow(challenger);
    const std::uint64_t item = std::uint64_t{1} << (std::max<std::uint32_t>(bits, 16) - 16);
    const std::size_t items = std::size_t{1} << 14;
    std::uint64_t base = 0;
    const auto run = [&] {
        platform::pool::for_each_index(
            items, [&](std::size_t i) { benchmark::DoNotOptimize(pow.scan(base + i * item, item, 64)); });
    };
    for (auto _ : st) {
        if (one_thread) {
            platform::pool::run_limited(1, run);
        } else {
            run();
        }
        base += items * item;
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * items * item));
    st.SetLabel(one_thread ? "1 thread" : fmt::format("pool of {}", platform::pool::num_threads()));
}

// Baseline of the grinding rate: the same number of bare permutations in
// the same grouping (Poseidon: batches of 4 states; BLAKE3: permute_n<8>),
// without state preparation or the leading-zero test.
template <class H>
void BM_BarePermutations(benchmark::State& st) {
    const bool one_thread = st.range(0) == 1;
    const std::size_t items = std::size_t{1} << 14;
    constexpr bool poseidon = std::is_same_v<H, trovek::hash::poseidon::PoseidonHash>;
    const std::size_t per_item = poseidon ? 4 : 64;
    const auto run = [&] {
        platform::pool::for_each_index(items, [&](std::size_t i) {
            if constexpr (poseidon) {
                std::array<trovek::hash::poseidon::State, 4> states{};
                states[0][8] = GoldilocksField(i);
                trovek::hash::poseidon::poseidon_batch(states);
                benchmark::DoNotOptimize(states);
            } else {
                for (std::size_t c = 0; c < per_item; ++c) {
                    trovek::hash::blake3_perm::Blake3Permutation perm;
                    perm.state[8] = GoldilocksField(i * per_item + c);
                    perm.template permute_n<8>();
                    benchmark::DoNotOptimize(perm.state);
                }
            }
        });
    };
    for (auto _ : st) {
        if (one_thread) {
            platform::pool::run_limited(1, run);
        } else {
            run();
        }
    }
    st.SetItemsProcessed(static_cast<std::int64_t>(st.iterations() * items * per_item));
    st.SetLabel(one_thread ? "1 thread" : fmt::format("pool of {}", platform::pool::num_threads()));
}

BENCHMARK_TEMPLATE(BM_BarePermutations, trovek::hash::poseidon::PoseidonHash)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_BarePermutations, trovek::hash::blake3_perm::Blake3Hash<27>)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_TEMPLATE(BM_Grinding, trovek::hash::poseidon::PoseidonHash)
    ->Args({18, 0})
    ->Args({18, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Grinding, trovek::hash::blake3_perm::Blake3Hash<27>)
    ->Args({22, 0})
    ->Args({22, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The library runs inside the Python module on an allocator that keeps freed
// memory for reuse. The system allocator here would hand every large buffer
// back to the kernel and fault it in afresh on the next commitment; these
// settings make it keep memory the same way, so the figures show the stages'
// work rather than the kernel's page faults.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
