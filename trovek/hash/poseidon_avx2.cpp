// AVX2 Poseidon kernel: placeholder that handles no state.
#include "trovek/hash/poseidon_kernels.hpp"

namespace trovek::hash::poseidon::kernels {

std::size_t poseidon_avx2_batch(std::span<State>) { return 0; }

}  // namespace trovek::hash::poseidon::kernels
