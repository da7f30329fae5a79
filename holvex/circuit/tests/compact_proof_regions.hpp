// Test helper: one byte offset inside each region of a compact proof of
// recursion circuit 2 (caps, openings, commit-phase caps, query rounds, final
// polynomial, proof-of-work witness), found by decoding the proof and sizing
// its parts the way the writer lays them out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "trovek/plonk/proof.hpp"
#include "trovek/plonk/serialization.hpp"

namespace holvex::circuit::test_support {

inline std::vector<std::pair<const char*, std::size_t>> compact_proof_regions(
    std::span<const std::uint8_t> bytes, const trovek::plonk::circuit_data::CommonCircuitData& common) {
    const auto decoded = trovek::plonk::proof::CompactProofWithPublicInputs::from_bytes(bytes, {}, common);
    if (!decoded) {
        ADD_FAILURE() << "the honest proof does not decode";
        return {};
    }
    const auto& p = decoded->proof;
    constexpr std::size_t CAP = 32 * 27;  // 2^5 digests of 27 bytes
    std::vector<std::uint8_t> openings;
    const std::size_t omit[] = {trovek::plonk::circuit_data::CONSTANTS_SIGMAS};
    trovek::plonk::serialization::write_opening_set(openings, p.openings, omit);
    const std::size_t fri_start = 3 * CAP + openings.size();
    const std::size_t rounds_start = fri_start + p.opening_proof.commit_phase_merkle_caps.size() * CAP;
    const std::size_t final_start = bytes.size() - 8 - 16 * p.opening_proof.final_poly.coeffs.size();
    return {
        {"wires cap", 5},
        {"Z and partial-products cap", CAP + 5},
        {"quotient cap", 2 * CAP + 5},
        {"first opening", 3 * CAP},
        {"last opening", fri_start - 16},
        {"commit-phase cap", fri_start + 3},
        {"query round leaf", rounds_start},
        {"query round path", rounds_start + 1000},
        {"final polynomial", final_start},
        {"proof-of-work witness", bytes.size() - 8},
    };
}

}  // namespace holvex::circuit::test_support
