// The matmul part of one row of the mining STARK's row program.
#pragma once

#include <cstdint>

namespace holvex::circuit::chip::matmul::logic {

// Two consecutive opened strips (rows `strip`, `strip` + 1 of A or of B^T)
// over 16 positions of the common dimension from `k_offset`. matrix: 0 = A,
// 1 = B^T (only bit 0 is looked at), NONE = no read.
struct MatmulOperand {
    static constexpr std::uint8_t NONE = 2;
    std::uint64_t strip = 0;
    std::uint64_t k_offset = 0;
    std::uint8_t matrix = NONE;

    bool present() const { return matrix != NONE; }
    friend bool operator==(const MatmulOperand&, const MatmulOperand&) = default;
};

struct MatmulLogic {
    MatmulOperand lhs;
    MatmulOperand rhs;
    // The accumulators restart on this row.
    bool reset = false;
    friend bool operator==(const MatmulLogic&, const MatmulLogic&) = default;
};

}  // namespace holvex::circuit::chip::matmul::logic
