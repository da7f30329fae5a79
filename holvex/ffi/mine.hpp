// The CPU search for a jackpot (dense and mixture-of-experts jobs).
//
// One attempt draws the int8 matrices A (m x k) and B (k x n, or k x n*e for
// a mixture-of-experts job) from the calling thread's generator, commits to
// them under the job key, adds the low-rank noise seeded by the commitments,
// cuts the product into hash tiles by the configuration's periodic patterns
// and folds every tile's running products into a 16-word transcript. A tile
// passes when its keyed jackpot hash, read as a little-endian number, is not
// above the target scaled from the header's nbits (the test is inverted by
// wrong_jackpot_hash). The first passing tile in tile order (row tiles by
// ascending base row, then column tiles by ascending base column; for a
// mixture-of-experts job experts by ascending index first) is opened as a
// plain proof.
//
// Tiles are folded in parallel batches on the worker pool and tested in tile
// order; the first passing tile wins whatever later tiles of its batch hold,
// so the result is that of a sequential search.
//
// mine and mine_moe repeat attempts until one succeeds. Arguments for which
// no attempt can ever succeed, or whose plain proof this system's parser and
// verifier would reject whatever the jackpot, are refused before the search
// (check_mining_arguments).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "holvex/circuit/tile_fold.hpp"

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/periodic_pattern.hpp"
#include "holvex/ffi/plain_proof.hpp"
#include "holvex/ffi/thread_rng.hpp"
#include "platform/error.hpp"

namespace holvex::ffi::mine {

// Inclusive range (low, high) of the random matrix entries.
using SignalRange = std::pair<std::int8_t, std::int8_t>;
inline constexpr SignalRange kDefaultSignalRange{-64, 64};

// The tiles of an index range: for every base t in [0, total_dimension) kept
// by the pattern's offset test, the pattern's index list shifted by t, in
// ascending order of the base. Throws platform::Panic with "total_dimension
// must be divisible by pattern period", or on a zero inner span.
std::vector<std::vector<std::size_t>> threads_partition(const api::proof::PeriodicPattern& pattern,
                                                        std::size_t total_dimension);

// Refusals before a search (error values; messages name the argument):
// a mixture-of-experts configuration given to the dense search; m or n zero
// or beyond u32; k different from common_dim; a rank that is not a power of
// two of at least 2; common_dim below the rank; a non-canonical pattern;
// matrix sizes that overflow; wrong_jackpot_hash under a target that admits
// every hash; without it, a target of 0 (only the all-zero hash passes); for a mixture-of-experts search more than 1024 experts, n*e
// beyond u32, or m below the rows pattern period.
platform::Status check_mining_arguments(std::size_t m, std::size_t n, std::size_t k,
                                        const api::proof::IncompleteBlockHeader& block_header,
                                        const api::proof::MiningConfiguration& mining_config,
                                        bool wrong_jackpot_hash, bool moe_search);

// Dense search. Internal failures (platform::Panic): an empty signal range
// ("cannot sample empty range"), m or n not a multiple of its pattern period.
platform::Result<plain_proof::PlainProof> mine(std::size_t m, std::size_t n, std::size_t k,
                                               const api::proof::IncompleteBlockHeader& block_header,
                                               const api::proof::MiningConfiguration& mining_config,
                                               std::optional<SignalRange> signal_range, bool wrong_jackpot_hash,
                                               bool salted);

// One dense attempt: a proof, or nothing when no tile passed.
std::optional<plain_proof::PlainProof> try_mine_one(rng::ThreadRng& rng, std::size_t m, std::size_t n, std::size_t k,
                                                    const api::proof::IncompleteBlockHeader& block_header,
                                                    const api::proof::MiningConfiguration& mining_config,
                                                    std::optional<SignalRange> signal_range, bool wrong_jackpot_hash,
                                                    bool salted);

// Mixture-of-experts search; without a moe section exactly the dense search.
// Further internal failures: "top_k must be in (0, e)", "cumulative routing
// offset exceeds u32; m * top_k too large".
platform::Result<plain_proof::PlainProof> mine_moe(std::size_t m, std::size_t n, std::size_t k,
                                                   const api::proof::IncompleteBlockHeader& block_header,
                                                   const api::proof::MiningConfiguration& mining_config,
                                                   std::optional<SignalRange> signal_range, bool wrong_jackpot_hash,
                                                   bool salted);

// One mixture-of-experts attempt (the configuration must have a moe section).
std::optional<plain_proof::PlainProof> try_mine_one_moe(rng::ThreadRng& rng, std::size_t m, std::size_t n,
                                                        std::size_t k,
                                                        const api::proof::IncompleteBlockHeader& block_header,
                                                        const api::proof::MiningConfiguration& mining_config,
                                                        std::optional<SignalRange> signal_range,
                                                        bool wrong_jackpot_hash, bool salted);

// Where the time of attempts goes, for benchmarks and tuning. While a
// profile is set (process-wide), every attempt adds to it each stage's wall
// time and the processor time the whole process spent in it, so cpu / wall
// is the number of threads busy in the stage on average.
enum class AttemptStage : std::size_t {
    Draw,     // the matrices from the generator (and, for large ones, the
              // chunk subtrees of their commitment hashes)
    Commit,   // commitment hashes (what the draw left)
    Columns,  // noise permutations, noisy column tiles packed for the kernel
    Fold,     // noisy row tiles packed, tiles folded, jackpot hashes tested
    Open,     // the plain proof of a winning tile
};
inline constexpr std::size_t kAttemptStages = 5;

struct AttemptProfile {
    std::array<std::atomic<std::uint64_t>, kAttemptStages> wall_ns{};
    std::array<std::atomic<std::uint64_t>, kAttemptStages> cpu_ns{};
    std::atomic<std::uint64_t> attempts{0};
};

// The fold kernel of the attempts, by default tile_fold::best_kernel().
// Benchmarks compare the kernels by choosing one (process-wide; nullopt
// restores the default). Throws platform::Panic for a kernel that this CPU
// lacks or that failed its known-answer check.
void set_fold_kernel(std::optional<circuit::tile_fold::Kernel> kernel);

std::string_view attempt_stage_name(AttemptStage stage);
// Starts adding to `profile`, or stops with nullptr. The profile must
// outlive its use.
void set_attempt_profile(AttemptProfile* profile);

}  // namespace holvex::ffi::mine
