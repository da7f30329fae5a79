// Deterministic low-rank noise added to both int8 operands of a mining job.
//
// Each noise row is a short uniform row of `rank` values in -32..31 spread over
// the k positions of the common dimension by a sparse signed permutation that
// every row of one side shares: value j = u[x_j] - u[y_j]. The uniform rows
// come from a keyed BLAKE3 byte stream addressed by the row's byte offset, so
// any single row can be computed on its own: a verifier computes only the rows
// of one hash tile, the miner all of them, and both get the same values.
//
// Side A is seeded by the second commitment hash and labelled "A_tensor",
// side B (rows of B transposed) by the first and labelled "B_tensor".
//
// Preconditions: rank is a power of two of at least 2 (otherwise a pair index
// could leave the uniform row); violating it throws platform::Panic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace holvex::api::proof_utils {
struct CompiledPublicParams;
}  // namespace holvex::api::proof_utils

namespace holvex::circuit::lumra_noise {

using Seed = std::array<std::uint8_t, 32>;
using LabelField = std::array<std::uint8_t, 32>;
using Row = std::vector<std::int8_t>;

// One pair (x, y) of the sparse permutation: +1 at row x, -1 at row y.
struct PermPair {
    std::uint32_t x;
    std::uint32_t y;
    friend bool operator==(const PermPair&, const PermPair&) = default;
};

// Rows of a tile, in request order: rows of A, rows of B^T and routing rows.
// Holds either the opened strips of a statement or, as a noise result, the
// noise rows of the tile (the routing list of a noise result is empty).
struct MMSlice {
    std::vector<Row> a;
    std::vector<Row> bt;
    std::vector<Row> routing;
    friend bool operator==(const MMSlice&, const MMSlice&) = default;
};

// "A_tensor" / "B_tensor" followed by 24 zero bytes.
const LabelField& label_a();
const LabelField& label_b();

// True for the ranks the noise supports: powers of two of at least 2.
bool is_valid_noise_rank(std::size_t rank);

// One uniform row of `rank` values in -32..31 per requested index, in order.
std::vector<Row> generate_uniform_random_matrix(std::span<const std::size_t> rows, std::size_t rank,
                                                const LabelField& label, const Seed& seed);

// The uniform row of one index into out[0 .. rank).
void generate_uniform_row_into(std::size_t row, std::size_t rank, const LabelField& label, const Seed& seed,
                               std::int8_t* out);

// The uniform rows of `rows` into out[i * rank .. (i + 1) * rank), the
// stream blocks of all rows hashed in batches (the same values as
// generate_uniform_row_into for each row).
void generate_uniform_rows_into(std::span<const std::size_t> rows, std::size_t rank, const LabelField& label,
                                const Seed& seed, std::int8_t* out);

// The k pairs of the sparse permutation of one side; chunks of 8 pairs are
// hashed in parallel on the worker pool.
std::vector<PermPair> generate_permutation_matrix(const LabelField& label, const Seed& seed, std::size_t k,
                                                  std::size_t rank);

// Noise row: value j = u[x_j] - u[y_j] for the uniform row u.
Row matvec_sparse_perm(std::span<const std::int8_t> uniform, std::span<const PermPair> perm);

// The same into a caller buffer of perm.size() values (the miner adds it in place).
void matvec_sparse_perm_into(std::span<const std::int8_t> uniform, std::span<const PermPair> perm,
                             std::int8_t* out);

// Noise rows of A (seeded by hash2) for `a_rows` and of B^T (seeded by hash1)
// for `b_cols`, each k values in -63..63, in request order.
MMSlice compute_noise_for_indices(std::size_t k, std::size_t rank, const Seed& hash1, const Seed& hash2,
                                  std::span<const std::size_t> a_rows, std::span<const std::size_t> b_cols);

// The noise of a compiled statement: k, rank, the two commitment seeds and
// the tile's rows of A and columns of B (lumra_noise_statement.cpp).
MMSlice compute_noise(const api::proof_utils::CompiledPublicParams& compiled);

}  // namespace holvex::circuit::lumra_noise
