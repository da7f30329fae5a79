// SIMD Poseidon kernels (internal). Each is compiled for its instruction set
// only and called only after a run-time CPU check.
#pragma once

#include <cstddef>
#include <span>

#include "trovek/hash/poseidon.hpp"

namespace trovek::hash::poseidon::kernels {

// One permutation with the AVX2 MDS layer.
State poseidon_avx2(const State& input);

// Permutes states in groups of the kernel's lane count, in place, and
// returns how many leading states it handled (a multiple of the group size);
// the caller finishes the rest with the scalar kernel.
std::size_t poseidon_avx2_batch(std::span<State> states);

// The same with eight states per register (AVX-512F, DQ and IFMA).
std::size_t poseidon_avx512_batch(std::span<State> states);

// The start-up self-check of a batch kernel: it permutes sixteen fixed
// states (edge words and non-canonical words among them) in place and must
// handle all of them and return the reference's canonical words exactly.
bool batch_kernel_passes_self_check(std::size_t (*kernel)(std::span<State>));

}  // namespace trovek::hash::poseidon::kernels
