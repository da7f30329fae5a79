// Test helper: small blocks mined by the CPU miner, parsed into the
// statement and witness the mining STARK proves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "holvex/api/public_params.hpp"
#include "holvex/ffi/mine.hpp"
#include "holvex/ffi/plain_proof.hpp"

namespace holvex::circuit::test_support {

struct MinedBlock {
    api::proof::IncompleteBlockHeader header;
    ffi::plain_proof::PlainProof plain;
    api::proof::PublicProofParams public_params;
    api::proof::PrivateProofParams private_params;
};

// Every hash passes under this header (the scaled target saturates).
inline api::proof::IncompleteBlockHeader easy_header() {
    api::proof::IncompleteBlockHeader h;
    h.version = 1;
    h.prev_block[0] = 9;
    h.nbits = 0x207fffff;
    return h;
}

inline api::proof::PeriodicPattern pattern(std::uint32_t s0, std::uint32_t l0, std::uint32_t s1 = 0,
                                           std::uint32_t l1 = 1) {
    api::proof::PeriodicPattern p;
    if (s1 == 0) s1 = s0 * l0;
    p.shape = {{{s0, l0}, {s1, l1}, {s1 * l1, 1}}};
    return p;
}

// A dense block: m x k times k x n, tile rows_pattern x cols_pattern.
// salted: version 3 seeds (else version 2).
inline MinedBlock mine_block(std::size_t m, std::size_t n, std::size_t k, std::uint16_t rank,
                             const api::proof::PeriodicPattern& rows, const api::proof::PeriodicPattern& cols,
                             bool salted) {
    api::proof::MiningConfiguration cfg;
    cfg.common_dim = static_cast<std::uint32_t>(k);
    cfg.rank = rank;
    cfg.rows_pattern = rows;
    cfg.cols_pattern = cols;
    MinedBlock b;
    b.header = easy_header();
    auto plain = ffi::mine::mine(m, n, k, b.header, cfg, std::nullopt, false, salted);
    if (!plain) {
        ADD_FAILURE() << plain.error().message();
        std::abort();
    }
    b.plain = std::move(*plain);
    auto parsed = ffi::plain_proof::PlainProof::parse_proof(b.plain, b.header, salted);
    if (!parsed) {
        ADD_FAILURE() << parsed.error().message();
        std::abort();
    }
    b.public_params = std::move(parsed->first);
    b.private_params = std::move(parsed->second);
    return b;
}

}  // namespace holvex::circuit::test_support
