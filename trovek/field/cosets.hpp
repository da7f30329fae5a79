// Shifts of pairwise distinct cosets of a power-of-two subgroup.
#pragma once

#include <cstddef>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"

namespace trovek::field {

// COSET_SHIFT^0, ^1, ..., ^(num_shifts - 1): since COSET_SHIFT generates the
// multiplicative group, g^i * H are distinct for i < (p - 1) / |H|.
// num_shifts above that count is the internal failure "The subgroup does not
// have enough distinct cosets". The count divides by the low 32 bits of
// subgroup_size; zero low bits are the failure "attempt to divide by zero".
std::vector<GoldilocksField> get_unique_coset_shifts(std::size_t subgroup_size, std::size_t num_shifts);

}  // namespace trovek::field
