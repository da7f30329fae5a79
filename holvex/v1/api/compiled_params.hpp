// CompiledPublicParams (version 1): a statement expanded for plain-proof
// verification, noise, the row program and trace generation. Built from the
// statement whenever needed (PublicProofParams::compile) and never changed.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "holvex/v1/circuit/chip/blake3/program.hpp"

namespace holvex::v1::api::proof {
struct PublicProofParams;
}  // namespace holvex::v1::api::proof

namespace holvex::v1::api::proof_utils {

using Bytes32 = std::array<std::uint8_t, 32>;

struct CompiledPublicParams {
    // The statement's BLAKE3 program, without its location lists.
    circuit::chip::blake3::program::BlakeProgram program;
    // Rows pattern listed plus t_rows (u32 addition), widened; likewise the
    // columns pattern plus t_cols. List order = strip order.
    std::vector<std::uint64_t> hot_rows;
    std::vector<std::uint64_t> hot_cols;
    Bytes32 job_key{};
    std::uint64_t k = 0;     // common_dim
    std::uint64_t h = 0;     // size of the rows pattern
    std::uint64_t w = 0;     // size of the columns pattern
    std::uint64_t rank = 0;
    // (d1, d2) = commitment_hash keyed by job_key: d1 seeds the B^T noise,
    // d2 the A noise and keys the jackpot hash.
    std::pair<Bytes32, Bytes32> noise_seeds{};

    // compile()'s record without the location lists.
    static CompiledPublicParams from(const proof::PublicProofParams& params);
};

// PublicProofParams::compile's result: the compiled record and the program's
// external message and chaining-value locations, which private data follows.
struct CompiledStatement {
    CompiledPublicParams compiled;
    std::vector<circuit::chip::blake3::program::AuxiliaryMsgLocation> msg_locations;
    std::vector<circuit::chip::blake3::program::AuxiliaryCvLocation> cv_locations;
};

}  // namespace holvex::v1::api::proof_utils
