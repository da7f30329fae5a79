// The statement of a FRI opening: which committed polynomials are opened at
// which points (FriInstanceInfo), and the claimed values (FriOpenings).
//
// Oracles are listed in the order in which their batches are passed to the
// prover; a batch of the instance is one opening point with the polynomials
// opened there. In a hiding PLONK instance the last polynomial of batch 0 is
// the random masking polynomial R: the prover and the verifier keep it out
// of the division by (X - point).
#pragma once

#include <cstdint>
#include <vector>

#include "trovek/field/quadratic_extension.hpp"

namespace trovek::fri::structure {

using field::QuadraticExtension;

struct FriOracleInfo {
    std::uint64_t num_polys = 0;  // salt not counted
    bool blinding = false;        // leaves end with 4 salt values when the proof hides
    friend bool operator==(const FriOracleInfo&, const FriOracleInfo&) = default;
};

struct FriPolynomialInfo {
    std::uint64_t oracle_index = 0;
    std::uint64_t polynomial_index = 0;

    // One entry per index in [start, end), ascending (empty when end <= start).
    static std::vector<FriPolynomialInfo> from_range(std::uint64_t oracle_index, std::uint64_t start,
                                                     std::uint64_t end) {
        std::vector<FriPolynomialInfo> out;
        for (std::uint64_t i = start; i < end; ++i) out.push_back({oracle_index, i});
        return out;
    }
    friend bool operator==(const FriPolynomialInfo&, const FriPolynomialInfo&) = default;
};

struct FriBatchInfo {
    QuadraticExtension point;
    std::vector<FriPolynomialInfo> polynomials;
    friend bool operator==(const FriBatchInfo&, const FriBatchInfo&) = default;
};

struct FriInstanceInfo {
    std::vector<FriOracleInfo> oracles;
    std::vector<FriBatchInfo> batches;
    friend bool operator==(const FriInstanceInfo&, const FriInstanceInfo&) = default;
};

// Claimed values of one batch, in the batch's polynomial order.
struct FriOpeningBatch {
    std::vector<QuadraticExtension> values;
    friend bool operator==(const FriOpeningBatch&, const FriOpeningBatch&) = default;
};

struct FriOpenings {
    std::vector<FriOpeningBatch> batches;
    friend bool operator==(const FriOpenings&, const FriOpenings&) = default;
};

}  // namespace trovek::fri::structure
