// PrivateProofParams: the prover's private witness for a statement. The
// opened rows of the hash tile (strips of A and of B^T, each the first
// `strip_len` bytes of a row, int8 entries as bytes), the routing blocks of a
// mixture-of-experts job, and the external inputs of the statement's BLAKE3
// program: one 64-byte message block per external message location and one
// 32-byte chaining value per external CV location, in the program's order.
#pragma once

#include <cstdint>
#include <vector>

#include "holvex/circuit/chip/blake3/program.hpp"

namespace holvex::api::proof {

struct PrivateProofParams {
    std::vector<std::vector<std::uint8_t>> s_a;
    std::vector<std::vector<std::uint8_t>> s_b;
    std::vector<std::vector<std::uint8_t>> s_routing;  // 64-byte blocks; empty for a dense job
    std::vector<circuit::chip::blake3::program::Block> external_msgs;
    std::vector<circuit::chip::blake3::program::ChainingValue> external_cvs;

    // A view of the witness for program evaluation; valid while this lives.
    circuit::chip::blake3::program::ProgramWitness witness() const {
        return {s_a, s_b, s_routing, external_msgs, external_cvs};
    }

    friend bool operator==(const PrivateProofParams&, const PrivateProofParams&) = default;
};

}  // namespace holvex::api::proof
