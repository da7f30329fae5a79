// Jobs and plain proofs for the version-1 tests: a statement that passes
// every sanity rule, and honest plain proofs built from explicit matrices
// with the keyed chunk Merkle tree (so that single values can be set).
#pragma once

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "holvex/ffi/plain_proof.hpp"
#include "holvex/v1/api/proof.hpp"
#include "lumra_blake3/merkle_tree.hpp"
#include "lumra_blake3/padding.hpp"

namespace holvex::v1::api::proof::testing_fixtures {

inline IncompleteBlockHeader header() {
    IncompleteBlockHeader h;
    h.version = 2;
    std::iota(h.prev_block.begin(), h.prev_block.end(), std::uint8_t{0x40});
    std::iota(h.merkle_root.begin(), h.merkle_root.end(), std::uint8_t{0x90});
    h.timestamp = 1700000123;
    h.nbits = 0x207fffff;  // a target that, scaled by any work, admits every hash
    return h;
}

// Indices 0 .. len - 1.
inline PeriodicPattern contiguous(std::uint32_t len) {
    std::vector<std::uint32_t> list(len);
    std::iota(list.begin(), list.end(), 0u);
    return *PeriodicPattern::from_list(list);
}

inline MiningConfiguration config(std::uint32_t k, std::uint16_t rank, std::uint32_t h, std::uint32_t w) {
    MiningConfiguration c;
    c.common_dim = k;
    c.rank = rank;
    c.rows_pattern = contiguous(h);
    c.cols_pattern = contiguous(w);
    return c;
}

// The same configuration as the mining engine's (current-version) record.
inline holvex::api::proof::MiningConfiguration current_config(const MiningConfiguration& c) {
    holvex::api::proof::MiningConfiguration out;
    out.common_dim = c.common_dim;
    out.rank = c.rank;
    out.rows_pattern = c.rows_pattern;
    out.cols_pattern = c.cols_pattern;
    return out;
}

// k = 1024, rank 64, h = 4, w = 8, m = n = 64, tile at rows 4.., columns 8...
inline PublicProofParams statement() {
    PublicProofParams p;
    p.header = header();
    p.mining_config = config(1024, 64, 4, 8);
    for (std::size_t i = 0; i < 32; ++i) {
        p.hash_a[i] = static_cast<std::uint8_t>(3 * i + 1);
        p.hash_b[i] = static_cast<std::uint8_t>(0xF0 ^ i);
        p.hash_jackpot[i] = static_cast<std::uint8_t>(0x55 + i);
    }
    p.m = 64;
    p.n = 64;
    p.t_rows = 4;
    p.t_cols = 8;
    return p;
}

// A job with explicit matrices: A is m x k and B^T is n x k, row-major,
// int8 values as bytes.
struct Job {
    IncompleteBlockHeader header = testing_fixtures::header();
    MiningConfiguration config;
    std::uint64_t m = 0;
    std::uint64_t n = 0;
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> bt;

    std::uint64_t k() const { return config.common_dim; }
    Bytes32 job_key() const {
        PublicProofParams p;
        p.header = header;
        p.mining_config = config;
        return p.job_key();
    }
    std::uint8_t& a_at(std::uint64_t row, std::uint64_t col) { return a[row * k() + col]; }
    std::uint8_t& bt_at(std::uint64_t row, std::uint64_t col) { return bt[row * k() + col]; }
};

// Values drawn uniformly from [-64, 64].
inline Job random_job(const MiningConfiguration& c, std::uint64_t m, std::uint64_t n, std::uint32_t seed) {
    Job job;
    job.config = c;
    job.m = m;
    job.n = n;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-64, 64);
    job.a.resize(m * c.common_dim);
    job.bt.resize(n * c.common_dim);
    for (auto& v : job.a) v = static_cast<std::uint8_t>(static_cast<std::int8_t>(dist(rng)));
    for (auto& v : job.bt) v = static_cast<std::uint8_t>(static_cast<std::int8_t>(dist(rng)));
    return job;
}

inline holvex::ffi::plain_proof::MatrixMerkleProof open_rows(const std::vector<std::uint8_t>& matrix, std::uint64_t k,
                                                             const std::vector<std::size_t>& rows, const Bytes32& key) {
    const lumra_blake3::merkle::MerkleTree tree(lumra_blake3::merkle::pad_to_chunk_boundary(matrix), key);
    const auto leaves = lumra_blake3::merkle::MerkleTree::compute_leaf_indices_from_rows(rows, {0, k});
    return {tree.get_multileaf_proof(leaves), rows};
}

// The honest plain proof of the tile with the given rows of A and of B^T.
inline holvex::ffi::plain_proof::PlainProof plain_proof(const Job& job, const std::vector<std::size_t>& rows,
                                                        const std::vector<std::size_t>& cols) {
    holvex::ffi::plain_proof::PlainProof proof;
    proof.m = job.m;
    proof.n = job.n;
    proof.k = job.k();
    proof.noise_rank = job.config.rank;
    const Bytes32 key = job.job_key();
    proof.a = open_rows(job.a, job.k(), rows, key);
    proof.bt = open_rows(job.bt, job.k(), cols, key);
    return proof;
}

inline std::vector<std::size_t> range(std::size_t first, std::size_t count) {
    std::vector<std::size_t> out(count);
    std::iota(out.begin(), out.end(), first);
    return out;
}

}  // namespace holvex::v1::api::proof::testing_fixtures
