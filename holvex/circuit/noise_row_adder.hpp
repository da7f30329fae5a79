// Adds the noise rows of one side to int8 operand rows: out[j] = base[j] +
// u[x_j] - u[y_j] for the side's sparse permutation (x_j, y_j) and a row's
// uniform values u, with int8 wrap-around (the miner's operands never wrap:
// entries in -64..64 plus noise in -63..63).
//
// The scalar form is the reference. For ranks up to 128 an AVX-512 VBMI
// kernel looks the pairs up with two-table byte permutes, 64 positions per
// step; it is chosen once at run time when the CPU has it and it matches the
// reference on known inputs (a mismatch is logged as an error and the
// reference used); the choice is logged once at debug level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "holvex/circuit/lumra_noise.hpp"

namespace holvex::circuit::lumra_noise {

class NoiseRowAdder {
public:
    // Checks every pair against rank once; throws platform::Panic with the
    // message of matvec_sparse_perm_into for a pair outside it. Uses the
    // AVX-512 VBMI kernel when it was chosen and rank <= 128.
    NoiseRowAdder(std::span<const PermPair> perm, std::size_t rank);

    // out[0 .. k) from base[0 .. k) and uniform[0 .. rank); k = perm.size().
    // out may equal base.
    void add(const std::int8_t* base, const std::int8_t* uniform, std::int8_t* out) const;

    bool uses_kernel() const { return kernel_; }

private:
    std::vector<PermPair> pairs_;
    std::vector<std::uint8_t> xs_, ys_;  // pair halves as bytes, for the kernel
    std::size_t rank_;
    bool kernel_ = false;
};

// Whether the CPU has AVX-512 F, BW and VBMI.
bool noise_kernel_available();

namespace detail {
// The AVX-512 VBMI kernel; table: 128 bytes whose first rank are u.
void add_noise_avx512_vbmi(const std::int8_t* base, const std::int8_t* table, const std::uint8_t* xs,
                           const std::uint8_t* ys, std::size_t k, std::int8_t* out);
}  // namespace detail

}  // namespace holvex::circuit::lumra_noise
