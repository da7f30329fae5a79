// The CPU mining loop: attempts, tile search, openings.
#include "holvex/ffi/mine.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>

#include "holvex/api/proof_utils.hpp"
#include "holvex/api/sanity_checks.hpp"
#include "holvex/circuit/lumra_noise.hpp"
#include "holvex/circuit/noise_row_adder.hpp"
#include "holvex/circuit/tile_fold.hpp"
#include "holvex/ffi/commitments.hpp"
#include "lumra_blake3/blake3_hasher.hpp"
#include "lumra_blake3/common.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "platform/uninitialised_allocator.hpp"
#include "platform/u256.hpp"

namespace holvex::ffi::mine {
namespace {

using api::proof::IncompleteBlockHeader;
using api::proof::MiningConfiguration;
using api::proof::PeriodicPattern;
using circuit::tile_fold::ColumnTile;
using circuit::tile_fold::Transcript;
using plain_proof::PlainProof;
using platform::U256;
namespace noise = circuit::lumra_noise;
namespace tf = circuit::tile_fold;

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMaxExperts = 1024;

std::size_t checked_mul(std::size_t a, std::size_t b) {
    std::size_t out;
    if (__builtin_mul_overflow(a, b, &out)) platform::panicf("matrix size {} x {} overflows", a, b);
    return out;
}

std::size_t padded_len(std::size_t len) {
    return (len + lumra_blake3::CHUNK_LEN - 1) / lumra_blake3::CHUNK_LEN * lumra_blake3::CHUNK_LEN;
}

U256 mining_target(const IncompleteBlockHeader& header, const MiningConfiguration& config) {
    return api::sanity_checks::scale_target_wide(header.nbits, api::sanity_checks::mining_work(config));
}

// The fold kernel chosen by set_fold_kernel, or -1 for the best one.
std::atomic<int> g_fold_kernel{-1};

tf::Kernel fold_kernel() {
    const int chosen = g_fold_kernel.load(std::memory_order_relaxed);
    return chosen < 0 ? tf::best_kernel() : static_cast<tf::Kernel>(chosen);
}

// Attempt profiling (set_attempt_profile).
std::atomic<AttemptProfile*> g_profile{nullptr};

std::uint64_t process_cpu_ns() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) {
        return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_usec) * 1000u;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

std::uint64_t wall_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Adds the time from construction to destruction to one stage of the
// profile that was set when it was constructed (nothing without one).
class StageTimer {
public:
    explicit StageTimer(AttemptStage stage) : profile_(g_profile.load(std::memory_order_relaxed)), stage_(stage) {
        if (profile_) {
            wall_ = wall_ns();
            cpu_ = process_cpu_ns();
        }
    }
    ~StageTimer() {
        if (!profile_) return;
        const auto i = static_cast<std::size_t>(stage_);
        profile_->wall_ns[i].fetch_add(wall_ns() - wall_, std::memory_order_relaxed);
        profile_->cpu_ns[i].fetch_add(process_cpu_ns() - cpu_, std::memory_order_relaxed);
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    AttemptProfile* profile_;
    AttemptStage stage_;
    std::uint64_t wall_ = 0, cpu_ = 0;
};

// A matrix of int8 entries, row-major, over storage of a whole number of
// chunks with a zero tail: the storage is the padded byte string that is
// committed. The storage belongs to the attempting thread's workspace and is
// reused by its next attempt; the entries are left for the drawing tasks to
// write, only the tail is zeroed here.
struct ByteMatrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::span<std::uint8_t> bytes;

    ByteMatrix(platform::UninitialisedVector<std::uint8_t>& store, std::size_t r, std::size_t c) : rows(r), cols(c) {
        store.resize(padded_len(checked_mul(r, c)));
        bytes = store;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(r * c), bytes.end(), std::uint8_t{0});
    }
    std::int8_t* data() { return reinterpret_cast<std::int8_t*>(bytes.data()); }
    const std::int8_t* row(std::size_t i) const { return reinterpret_cast<const std::int8_t*>(bytes.data()) + i * cols; }
};

// What an attempting thread keeps from one attempt to the next: the drawn
// matrices and the packed column tiles (no allocation and no first touch of
// fresh pages per attempt).
struct Workspace {
    platform::UninitialisedVector<std::uint8_t> a, bt;
    std::vector<ColumnTile> cols;
    std::vector<lumra_blake3::hasher::Cv> subtrees_a, subtrees_b;
};

Workspace& workspace() {
    thread_local Workspace w;
    return w;
}

// The keyed hashes of the padded bytes of A and B^T under the job key (the
// sides of the commitments).
struct SideHashes {
    Hash a, b;
};

// A and B^T drawn from the one generator, A first, in one round of the pool.
// When each spans more than one subtree of the keyed hash, every drawing task
// also hashes the subtrees of the bytes it has just written (still in its
// cache), and the side hashes are merged from those nodes; otherwise the
// caller hashes the matrices.
std::optional<SideHashes> draw_matrices(rng::ThreadRng& rng, ByteMatrix& a, ByteMatrix& bt, SignalRange range,
                                        const Hash& job_key) {
    using lumra_blake3::CHUNK_LEN;
    using lumra_blake3::hasher::Blake3Hasher;
    constexpr std::size_t kGroupChunks = Blake3Hasher::kSubtreeChunks;
    constexpr std::size_t kGroupBytes = kGroupChunks * CHUNK_LEN;
    static_assert(rng::ThreadRng::kFillPart % kGroupBytes == 0, "fill parts must start on subtree boundaries");
    const StageTimer timer(AttemptStage::Draw);
    auto groups = [](const ByteMatrix& x) { return (x.bytes.size() / CHUNK_LEN + kGroupChunks - 1) / kGroupChunks; };
    if (groups(a) < 2 || groups(bt) < 2) {
        rng.fill_i8_pair(a.data(), a.rows * a.cols, bt.data(), bt.rows * bt.cols, range.first, range.second);
        return std::nullopt;
    }
    const Blake3Hasher hasher(job_key);
    Workspace& ws = workspace();
    ws.subtrees_a.resize(groups(a));
    ws.subtrees_b.resize(groups(bt));
    rng.fill_i8_pair(a.data(), a.rows * a.cols, bt.data(), bt.rows * bt.cols, range.first, range.second,
                     [&](std::size_t side, std::size_t begin, std::size_t end) {
                         const ByteMatrix& x = side == 0 ? a : bt;
                         std::vector<lumra_blake3::hasher::Cv>& nodes = side == 0 ? ws.subtrees_a : ws.subtrees_b;
                         const std::size_t chunks = x.bytes.size() / CHUNK_LEN;
                         // The part that ends the entries also covers the zero tail.
                         const std::size_t g0 = begin / kGroupBytes;
                         const std::size_t g1 = end == x.rows * x.cols ? nodes.size() : end / kGroupBytes;
                         platform::pool::for_each_index(g1 - g0, [&](std::size_t i) {
                             const std::size_t g = g0 + i;
                             nodes[g] = hasher.subtree_cv(x.bytes, g * kGroupChunks,
                                                          std::min(chunks, (g + 1) * kGroupChunks));
                         });
                     });
    return SideHashes{hasher.keyed_hash_from_subtrees(ws.subtrees_a), hasher.keyed_hash_from_subtrees(ws.subtrees_b)};
}

// The noisy operand A + E (or B^T + E_B) in the kernel's element type: int8
// when every entry lies in -64..64 (then the sum lies in -127..127), int16
// otherwise (|entry| <= 128 and |noise| <= 63). Allocated uninitialised:
// every row is written by its pool task.
template <class T>
std::unique_ptr<T[]> noisy_rows(const ByteMatrix& base, std::size_t rank, const noise::LabelField& label,
                                const noise::Seed& seed) {
    const std::size_t k = base.cols;
    const auto perm = noise::generate_permutation_matrix(label, seed, k, rank);
    std::unique_ptr<T[]> out(new T[base.rows * k]);
    if constexpr (std::is_same_v<T, std::int8_t>) {
        const noise::NoiseRowAdder adder(perm, rank);
        platform::pool::for_each_chunk(base.rows, 16, [&](std::size_t begin, std::size_t end) {
            std::vector<std::int8_t> uniform(rank);
            for (std::size_t r = begin; r < end; ++r) {
                noise::generate_uniform_row_into(r, rank, label, seed, uniform.data());
                adder.add(base.row(r), uniform.data(), out.get() + r * k);
            }
        });
    } else {
        platform::pool::for_each_chunk(base.rows, 16, [&](std::size_t begin, std::size_t end) {
            std::vector<std::int8_t> uniform(rank), row(k);
            for (std::size_t r = begin; r < end; ++r) {
                noise::generate_uniform_row_into(r, rank, label, seed, uniform.data());
                noise::matvec_sparse_perm_into(uniform, perm, row.data());
                const std::int8_t* src = base.row(r);
                T* dst = out.get() + r * k;
                for (std::size_t t = 0; t < k; ++t) dst[t] = static_cast<T>(src[t] + row[t]);
            }
        });
    }
    return out;
}

// A row tile: the rows of A' it folds, and the positions recorded in the
// proof (the rows themselves for a dense job, positions inside the expert's
// routing list for a mixture-of-experts job).
struct RowTile {
    std::size_t expert = 0;
    std::vector<std::size_t> a_rows;
    std::vector<std::size_t> positions;
};

// Everything one attempt needs to search its tiles.
struct SearchSpace {
    std::vector<RowTile> row_tiles;                  // in tile order
    std::vector<std::vector<std::size_t>> col_tiles;  // columns inside an expert, in tile order
    std::size_t n = 0;                               // columns per expert
};

// Folds tiles in order, in parallel batches, and returns the first whose
// jackpot test passes (tile index = row tile * column tiles + column tile).
template <class T>
std::optional<std::size_t> search_tiles(const SearchSpace& space, const T* a_prime, const T* bt_prime, std::size_t k,
                                        std::size_t rank, const noise::Seed& key, const U256& target, bool wrong_jackpot_hash,
                                        tf::Kernel kernel) {
    const std::size_t per_row = space.col_tiles.size();
    const std::size_t count = space.row_tiles.size() * per_row;
    if (count == 0) return std::nullopt;

    // Column tiles are prepared once per attempt (per expert), shared by all row tiles.
    const std::size_t experts = space.row_tiles.back().expert + 1;
    auto col_pointers = [&](std::size_t expert, std::size_t ci) {
        std::vector<const T*> p;
        for (std::size_t c : space.col_tiles[ci]) p.push_back(bt_prime + (expert * space.n + c) * k);
        return p;
    };
    auto row_pointers = [&](const RowTile& rt) {
        std::vector<const T*> rows;
        rows.reserve(rt.a_rows.size());
        for (std::size_t r : rt.a_rows) rows.push_back(a_prime + r * k);
        return rows;
    };
    // Row and column tiles are prepared once per attempt, each shared by all
    // the tiles that use it.
    std::vector<ColumnTile> packed_cols;
    std::vector<tf::RowTile> packed_rows;
    if constexpr (std::is_same_v<T, std::int8_t>) {
        packed_cols = platform::pool::map(experts * per_row, [&](std::size_t i) {
            return ColumnTile(col_pointers(i / per_row, i % per_row), k, rank, kernel);
        });
        packed_rows = platform::pool::map(space.row_tiles.size(), [&](std::size_t i) {
            return tf::RowTile(row_pointers(space.row_tiles[i]), k, rank, kernel);
        });
    }
    auto transcript_of = [&](std::size_t idx) -> Transcript {
        const RowTile& rt = space.row_tiles[idx / per_row];
        const std::size_t ci = idx % per_row;
        if constexpr (std::is_same_v<T, std::int8_t>) {
            return tf::fold_tile(packed_rows[idx / per_row], packed_cols[rt.expert * per_row + ci], k, rank);
        } else {
            return tf::fold_tile_reference(row_pointers(rt), col_pointers(rt.expert, ci), k, rank);
        }
    };

    const std::size_t batch = std::max<std::size_t>(16, 16 * platform::pool::num_threads());
    for (std::size_t start = 0; start < count; start += batch) {
        const std::size_t len = std::min(batch, count - start);
        const auto hashes = platform::pool::map(len, [&](std::size_t i) {
            return api::proof_utils::compute_jackpot_hash(transcript_of(start + i), key);
        });
        for (std::size_t i = 0; i < len; ++i) {
            const bool below = platform::u256_from_le(hashes[i]) <= target;
            if (below != wrong_jackpot_hash) return start + i;
        }
    }
    return std::nullopt;
}

// Whether the little-endian number in `hash` is at most the one in
// `target` (the same as comparing them as U256, without building one per
// tile).
bool le_at_most(const std::uint8_t* hash, const std::array<std::uint8_t, 32>& target) {
    for (std::size_t i = 32; i-- > 0;) {
        if (hash[i] != target[i]) return hash[i] < target[i];
    }
    return true;
}

// One side's noise: the rows of `base` (A, or the stacked B^T) plus their
// noise rows.
struct NoiseSide {
    const ByteMatrix& base;
    const noise::NoiseRowAdder& adder;
    const noise::LabelField& label;
    const noise::Seed& seed;
    std::size_t rank;
};

// Scratch of one pool thread: the noisy rows of the tile in hand, the row
// tile prepared from them and the jackpot messages of a task, kept between
// tasks and attempts.
struct TaskScratch {
    std::vector<std::int8_t> uniform;
    platform::UninitialisedVector<std::int8_t> rows;
    std::vector<const std::int8_t*> pointers;
    tf::RowTile row_tile;
    std::vector<std::array<std::uint8_t, 64>> messages;
    std::vector<const std::uint8_t*> message_pointers;
    std::vector<std::uint8_t> hashes;
};

TaskScratch& task_scratch() {
    thread_local TaskScratch s;
    return s;
}

// The noisy rows `indices` of one side into the scratch; returns pointers to them.
std::span<const std::int8_t* const> noisy_tile_rows(const NoiseSide& side, std::span<const std::size_t> indices,
                                                    TaskScratch& s) {
    const std::size_t k = side.base.cols;
    const std::size_t h = indices.size();
    s.uniform.resize(h * side.rank);
    noise::generate_uniform_rows_into(indices, side.rank, side.label, side.seed, s.uniform.data());
    s.rows.resize(h * k);
    s.pointers.resize(h);
    for (std::size_t i = 0; i < h; ++i) {
        side.adder.add(side.base.row(indices[i]), s.uniform.data() + i * side.rank, s.rows.data() + i * k);
        s.pointers[i] = s.rows.data() + i * k;
    }
    return s.pointers;
}

// The search with a SIMD kernel over int8 operands. Neither A' nor B'^T is
// ever stored whole: every column tile computes its noisy rows and packs
// them once per attempt, and every folding task does the same for its row
// tile, then folds it with a run of column tiles and tests their jackpot
// hashes in one batch. All tiles run in one round of the pool; the first
// passing tile in tile order wins (tasks past a tile already found to pass
// are skipped), so the result is that of a sequential search.
std::optional<std::size_t> search_packed(const SearchSpace& space, const ByteMatrix& a, const ByteMatrix& bt,
                                         std::size_t rank, const CommitmentHashes& seeds, const U256& target,
                                         bool wrong_jackpot_hash, tf::Kernel kernel) {
    const std::size_t k = a.cols;
    const std::size_t per_row = space.col_tiles.size();
    const std::size_t count = space.row_tiles.size() * per_row;
    if (count == 0) return std::nullopt;
    Workspace& ws = workspace();

    std::optional<noise::NoiseRowAdder> adder_a, adder_b;
    {
        const StageTimer timer(AttemptStage::Columns);
        platform::pool::join(
            [&] { adder_a.emplace(noise::generate_permutation_matrix(noise::label_a(), seeds.hash2, k, rank), rank); },
            [&] { adder_b.emplace(noise::generate_permutation_matrix(noise::label_b(), seeds.hash1, k, rank), rank); });
        const NoiseSide side_b{bt, *adder_b, noise::label_b(), seeds.hash1, rank};
        // Column tiles of the experts that have row tiles.
        const std::size_t experts = space.row_tiles.back().expert + 1;
        std::vector<bool> used(experts, false);
        for (const RowTile& rt : space.row_tiles) used[rt.expert] = true;
        if (ws.cols.size() < experts * per_row) ws.cols.resize(experts * per_row);
        platform::pool::for_each_index(experts * per_row, [&](std::size_t i) {
            const std::size_t expert = i / per_row;
            if (!used[expert]) return;
            TaskScratch& s = task_scratch();
            std::vector<std::size_t> indices(space.col_tiles[i % per_row]);
            for (std::size_t& c : indices) c += expert * space.n;
            ws.cols[i].prepare(noisy_tile_rows(side_b, indices, s), k, rank, kernel);
        });
    }

    const StageTimer timer(AttemptStage::Fold);
    const NoiseSide side_a{a, *adder_a, noise::label_a(), seeds.hash2, rank};
    const lumra_blake3::hasher::Blake3Hasher jackpot(seeds.hash2);
    const std::array<std::uint8_t, 32> target_le = platform::u256_to_le(target);
    // Enough tasks to balance the pool: row tiles split into runs of column tiles.
    const std::size_t threads = platform::pool::num_threads();
    const std::size_t groups =
        std::clamp<std::size_t>((8 * threads + space.row_tiles.size() - 1) / space.row_tiles.size(), 1, per_row);
    std::atomic<std::size_t> best{count};
    platform::pool::for_each_chunk(space.row_tiles.size() * groups, 1, [&](std::size_t task, std::size_t) {
        const std::size_t ri = task / groups;
        const std::size_t c0 = (task % groups) * per_row / groups;
        const std::size_t c1 = (task % groups + 1) * per_row / groups;
        const std::size_t first = ri * per_row + c0;
        if (c0 == c1 || first > best.load(std::memory_order_relaxed)) return;
        const RowTile& rt = space.row_tiles[ri];
        TaskScratch& s = task_scratch();
        s.row_tile.prepare(noisy_tile_rows(side_a, rt.a_rows, s), k, rank, kernel);
        const std::size_t len = c1 - c0;
        s.messages.resize(len);
        s.message_pointers.resize(len);
        s.hashes.resize(32 * len);
        for (std::size_t c = c0; c < c1; ++c) {
            s.messages[c - c0] = tf::transcript_bytes(tf::fold_tile(s.row_tile, ws.cols[rt.expert * per_row + c], k, rank));
            s.message_pointers[c - c0] = s.messages[c - c0].data();
        }
        jackpot.keyed_hash_blocks(s.message_pointers.data(), len, s.hashes.data());
        for (std::size_t i = 0; i < len; ++i) {
            const bool below = le_at_most(s.hashes.data() + 32 * i, target_le);
            if (below != wrong_jackpot_hash) {
                std::size_t seen = best.load(std::memory_order_relaxed);
                while (first + i < seen && !best.compare_exchange_weak(seen, first + i)) {
                }
                break;
            }
        }
    });
    const std::size_t hit = best.load();
    return hit < count ? std::optional<std::size_t>(hit) : std::nullopt;
}

std::optional<std::size_t> search(const SearchSpace& space, const ByteMatrix& a, const ByteMatrix& bt,
                                  std::size_t rank, const CommitmentHashes& seeds, SignalRange range,
                                  const U256& target, bool wrong_jackpot_hash) {
    const std::size_t k = a.cols;
    const bool narrow = range.first >= -64 && range.second <= 64;
    const tf::Kernel kernel = fold_kernel();
    if (narrow && kernel != tf::Kernel::Scalar && rank % 4 == 0) {
        return search_packed(space, a, bt, rank, seeds, target, wrong_jackpot_hash, kernel);
    }
    // The reference path: the noisy operands stored whole, then folded.
    const StageTimer timer(AttemptStage::Fold);
    if (narrow) {
        const auto a_prime = noisy_rows<std::int8_t>(a, rank, noise::label_a(), seeds.hash2);
        const auto bt_prime = noisy_rows<std::int8_t>(bt, rank, noise::label_b(), seeds.hash1);
        return search_tiles(space, a_prime.get(), bt_prime.get(), k, rank, seeds.hash2, target, wrong_jackpot_hash, kernel);
    }
    const auto a_prime = noisy_rows<std::int16_t>(a, rank, noise::label_a(), seeds.hash2);
    const auto bt_prime = noisy_rows<std::int16_t>(bt, rank, noise::label_b(), seeds.hash1);
    return search_tiles(space, a_prime.get(), bt_prime.get(), k, rank, seeds.hash2, target, wrong_jackpot_hash, kernel);
}

platform::Status check_pattern(const PeriodicPattern& p, const char* name) {
    if (!p.is_valid()) return platform::failf("{} is not a canonical periodic pattern", name);
    return {};
}

}  // namespace

std::string_view attempt_stage_name(AttemptStage stage) {
    switch (stage) {
        case AttemptStage::Draw: return "draw";
        case AttemptStage::Commit: return "commit";
        case AttemptStage::Columns: return "columns";
        case AttemptStage::Fold: return "fold";
        case AttemptStage::Open: return "open";
    }
    return "unknown";
}

void set_attempt_profile(AttemptProfile* profile) { g_profile.store(profile); }

void set_fold_kernel(std::optional<tf::Kernel> kernel) {
    if (kernel && !tf::kernel_checked(*kernel)) {
        platform::panicf("fold kernel {} is not available or failed its check", tf::kernel_name(*kernel));
    }
    g_fold_kernel.store(kernel ? static_cast<int>(*kernel) : -1);
}

std::vector<std::vector<std::size_t>> threads_partition(const PeriodicPattern& pattern, std::size_t total_dimension) {
    const std::uint32_t period = pattern.period();
    if (period == 0 ? total_dimension != 0 : total_dimension % period != 0) {
        platform::panic("total_dimension must be divisible by pattern period");
    }
    const std::uint32_t span0 = pattern.span(0), span1 = pattern.span(1);
    if (total_dimension != 0 && (span0 == 0 || span1 == 0)) {
        platform::panic("attempt to calculate the remainder with a divisor of zero");
    }
    const auto offsets = pattern.to_list();
    std::vector<std::vector<std::size_t>> tiles;
    for (std::size_t t = 0; t < total_dimension; ++t) {
        const std::size_t g2 = t % period;
        if (g2 >= pattern.stride(2)) continue;
        const std::size_t g1 = g2 % span1;
        if (g1 >= pattern.stride(1)) continue;
        if (g1 % span0 >= pattern.stride(0)) continue;
        std::vector<std::size_t> tile;
        tile.reserve(offsets.size());
        for (std::uint32_t o : offsets) tile.push_back(t + o);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

platform::Status check_mining_arguments(std::size_t m, std::size_t n, std::size_t k,
                                        const IncompleteBlockHeader& block_header,
                                        const MiningConfiguration& mining_config, bool wrong_jackpot_hash,
                                        bool moe_search) {
    const auto& cfg = mining_config;
    if (cfg.moe && !moe_search) {
        return platform::fail("mining configuration has a mixture-of-experts part; mine it with mine_moe");
    }
    if (m == 0) return platform::fail("m must be at least 1");
    if (n == 0) return platform::fail("n must be at least 1");
    if (m > kU32Max) return platform::fail("m exceeds u32");
    if (n > kU32Max) return platform::fail("n exceeds u32");
    if (k != cfg.common_dim) {
        return platform::failf("k={} must equal the configuration's common_dim={}", k, cfg.common_dim);
    }
    if (!noise::is_valid_noise_rank(cfg.rank)) {
        return platform::failf("rank must be a power of two >= 2 || r={}", cfg.rank);
    }
    if (cfg.common_dim < cfg.rank) {
        return platform::failf("common_dim must be >= rank || k={} r={}", cfg.common_dim, cfg.rank);
    }
    TRY(check_pattern(cfg.rows_pattern, "rows_pattern"));
    TRY(check_pattern(cfg.cols_pattern, "cols_pattern"));
    std::size_t columns = n;
    if (moe_search && cfg.moe) {
        if (cfg.moe->e > kMaxExperts) return platform::failf("number of experts {} exceeds maximum {}", cfg.moe->e, kMaxExperts);
        columns = n * cfg.moe->e;  // n <= 2^32 - 1 and e <= 1024: no overflow
        if (columns - 1 > kU32Max) return platform::failf("n * e exceeds u32 || n={} e={}", n, cfg.moe->e);
        if (m < cfg.rows_pattern.period()) {
            return platform::failf("m={} is below the rows pattern period {}: no expert can fill a row tile", m,
                                   cfg.rows_pattern.period());
        }
    }
    std::size_t bytes;
    if (__builtin_mul_overflow(m, k, &bytes) || __builtin_mul_overflow(columns, k, &bytes)) {
        return platform::fail("matrix dimensions overflow usize");
    }
    const U256 target = mining_target(block_header, cfg);
    if (wrong_jackpot_hash && target == std::numeric_limits<U256>::max()) {
        return platform::fail("wrong_jackpot_hash is set but the target admits every hash: no tile can pass");
    }
    // A zero target (zero mantissa or exponent, the sign bit, an exponent
    // that shifts the mantissa out) passes only the all-zero hash: the
    // search would never end.
    if (!wrong_jackpot_hash && target == 0) {
        return platform::failf("nbits {:#010x} gives a target of 0: only an all-zero hash passes, no tile can pass",
                               block_header.nbits);
    }
    return {};
}

std::optional<PlainProof> try_mine_one(rng::ThreadRng& rng, std::size_t m, std::size_t n, std::size_t k,
                                       const IncompleteBlockHeader& block_header,
                                       const MiningConfiguration& mining_config,
                                       std::optional<SignalRange> signal_range, bool wrong_jackpot_hash, bool salted) {
    const SignalRange range = signal_range.value_or(kDefaultSignalRange);
    const std::size_t rank = mining_config.rank;
    // 1-2. A, then B, from the one generator. B's entries are independent
    // and uniform, so B^T is drawn as it is stored: the same distribution
    // without a transposition.
    Workspace& ws = workspace();
    ByteMatrix a(ws.a, m, k);
    ByteMatrix bt(ws.bt, n, k);
    // 3-5. Job key (which the draw needs to hash the drawn bytes) and
    // commitments over the padded bytes.
    const Hash job_key = compute_job_key(block_header, mining_config);
    const auto sides = draw_matrices(rng, a, bt, range, job_key);
    const CommitmentHashes seeds = [&] {
        const StageTimer timer(AttemptStage::Commit);
        const auto m32 = static_cast<std::uint32_t>(m), n32 = static_cast<std::uint32_t>(n);
        if (sides) return commitment_hash_from_sides(job_key, sides->a, sides->b, nullptr, salted, m32, n32);
        return compute_commitment_hash_with_offsets(job_key, a.bytes, bt.bytes, nullptr, salted, m32, n32);
    }();
    // 8-9. Tiles in order; 6-7 (noise, A', B'^T) happen inside the search.
    SearchSpace space;
    space.n = n;
    for (auto& rows : threads_partition(mining_config.rows_pattern, m)) {
        space.row_tiles.push_back(RowTile{0, rows, rows});
    }
    space.col_tiles = threads_partition(mining_config.cols_pattern, n);
    const U256 target = mining_target(block_header, mining_config);
    const auto hit = search(space, a, bt, rank, seeds, range, target, wrong_jackpot_hash);
    if (auto* profile = g_profile.load(std::memory_order_relaxed)) profile->attempts.fetch_add(1);
    if (!hit) return std::nullopt;
    // 10. Opening of the drawn matrices (not the noisy ones).
    const StageTimer timer(AttemptStage::Open);
    const RowTile& rt = space.row_tiles[*hit / space.col_tiles.size()];
    const auto& cols = space.col_tiles[*hit % space.col_tiles.size()];
    PlainProof proof;
    proof.m = m;
    proof.n = n;
    proof.k = k;
    proof.noise_rank = rank;
    proof.a = build_matrix_proof(a.bytes, m, job_key, rt.a_rows, k);
    proof.bt = build_matrix_proof(bt.bytes, n, job_key, cols, k);
    return proof;
}

std::optional<PlainProof> try_mine_one_moe(rng::ThreadRng& rng, std::size_t m, std::size_t n, std::size_t k,
                                           const IncompleteBlockHeader& block_header,
                                           const MiningConfiguration& mining_config,
                                           std::optional<SignalRange> signal_range, bool wrong_jackpot_hash,
                                           bool salted) {
    LUMRA_ASSERT(mining_config.moe.has_value());
    const std::size_t e = mining_config.moe->e;
    const std::size_t top_k = mining_config.moe->top_k;
    if (top_k == 0 || top_k >= e) platform::panic("top_k must be in (0, e)");
    const SignalRange range = signal_range.value_or(kDefaultSignalRange);
    const std::size_t rank = mining_config.rank;

    // 1. Tokens, then all experts' weights; B^T stacks the experts' blocks.
    Workspace& ws = workspace();
    ByteMatrix a(ws.a, m, k);
    ByteMatrix bt(ws.bt, checked_mul(n, e), k);  // drawn as stored, as in try_mine_one
    // 2-3. Job key (which the draw needs to hash the drawn bytes); padded
    // bytes are the matrices' storage.
    const Hash job_key = compute_job_key(block_header, mining_config);
    const auto sides = draw_matrices(rng, a, bt, range, job_key);
    // 4. Routing: expert 1 first with probability 0.7, then distinct uniform experts.
    RoutingLists routing(e);
    std::vector<std::size_t> choices;
    for (std::size_t t = 0; t < m; ++t) {
        choices.clear();
        if (rng.uniform_double() < 0.7) choices.push_back(1);
        while (choices.size() < top_k) {
            const std::size_t x = rng.uniform_u64(0, e);
            if (std::find(choices.begin(), choices.end(), x) == choices.end()) choices.push_back(x);
        }
        for (std::size_t x : choices) routing[x].push_back(static_cast<std::uint32_t>(t));
    }
    // 5. Commitments with the routing.
    const CommitmentHashes seeds = [&] {
        const StageTimer timer(AttemptStage::Commit);
        const auto m32 = static_cast<std::uint32_t>(m), n32 = static_cast<std::uint32_t>(n);
        if (sides) return commitment_hash_from_sides(job_key, sides->a, sides->b, &routing, salted, m32, n32);
        return compute_commitment_hash_with_offsets(job_key, a.bytes, bt.bytes, &routing, salted, m32, n32);
    }();
    // 7-8. Row tiles of every expert over the usable part of its list.
    const std::uint32_t period = mining_config.rows_pattern.period();
    if (period == 0) platform::panic("attempt to calculate the remainder with a divisor of zero");
    SearchSpace space;
    space.n = n;
    for (std::size_t x = 0; x < e; ++x) {
        const std::size_t usable = routing[x].size() - routing[x].size() % period;
        if (usable == 0) continue;
        for (auto& positions : threads_partition(mining_config.rows_pattern, usable)) {
            RowTile rt{x, {}, std::move(positions)};
            for (std::size_t p : rt.positions) rt.a_rows.push_back(routing[x][p]);
            space.row_tiles.push_back(std::move(rt));
        }
    }
    space.col_tiles = threads_partition(mining_config.cols_pattern, n);
    const U256 target = mining_target(block_header, mining_config);
    const auto hit = search(space, a, bt, rank, seeds, range, target, wrong_jackpot_hash);
    if (auto* profile = g_profile.load(std::memory_order_relaxed)) profile->attempts.fetch_add(1);
    if (!hit) return std::nullopt;

    // 9. Opening of the winning expert's tile.
    const StageTimer timer(AttemptStage::Open);
    const RowTile& rt = space.row_tiles[*hit / space.col_tiles.size()];
    std::vector<std::size_t> bt_rows;
    for (std::size_t c : space.col_tiles[*hit % space.col_tiles.size()]) bt_rows.push_back(rt.expert * n + c);
    PlainProof proof;
    proof.m = m;
    proof.n = n;
    proof.k = k;
    proof.noise_rank = rank;
    proof.a = build_matrix_proof(a.bytes, m, job_key, rt.a_rows, k);
    proof.bt = build_matrix_proof(bt.bytes, n * e, job_key, bt_rows, k);
    plain_proof::MoEProofParams moe;
    moe.e = e;
    moe.top_k = top_k;
    moe.expert_idx = static_cast<std::uint16_t>(rt.expert);
    moe.routing_end_offsets = seeds.routing_end_offsets;
    moe.inner_a_rows = rt.positions;
    moe.routing_proof = build_routing_proof(routing, job_key, rt.expert, rt.positions).first;
    proof.moe = std::move(moe);
    return proof;
}

platform::Result<PlainProof> mine(std::size_t m, std::size_t n, std::size_t k, const IncompleteBlockHeader& block_header,
                                  const MiningConfiguration& mining_config, std::optional<SignalRange> signal_range,
                                  bool wrong_jackpot_hash, bool salted) {
    TRY(check_mining_arguments(m, n, k, block_header, mining_config, wrong_jackpot_hash, false));
    // Tiles that do not fit stop the call here, before any matrix is drawn.
    (void)threads_partition(mining_config.rows_pattern, m);
    (void)threads_partition(mining_config.cols_pattern, n);
    auto& gen = rng::ThreadRng::current();
    for (;;) {
        if (auto proof = try_mine_one(gen, m, n, k, block_header, mining_config, signal_range, wrong_jackpot_hash, salted)) {
            return std::move(*proof);
        }
    }
}

platform::Result<PlainProof> mine_moe(std::size_t m, std::size_t n, std::size_t k,
                                      const IncompleteBlockHeader& block_header,
                                      const MiningConfiguration& mining_config,
                                      std::optional<SignalRange> signal_range, bool wrong_jackpot_hash, bool salted) {
    if (!mining_config.moe) return mine(m, n, k, block_header, mining_config, signal_range, wrong_jackpot_hash, salted);
    const auto& moe = *mining_config.moe;
    if (moe.top_k == 0 || moe.top_k >= moe.e) platform::panic("top_k must be in (0, e)");
    TRY(check_mining_arguments(m, n, k, block_header, mining_config, wrong_jackpot_hash, true));
    (void)threads_partition(mining_config.cols_pattern, n);
    auto& gen = rng::ThreadRng::current();
    for (;;) {
        if (auto proof =
                try_mine_one_moe(gen, m, n, k, block_header, mining_config, signal_range, wrong_jackpot_hash, salted)) {
            return std::move(*proof);
        }
    }
}

}  // namespace holvex::ffi::mine
