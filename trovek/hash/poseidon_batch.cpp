// Batched Poseidon: many independent states per call, in SIMD lanes when the
// CPU has AVX2 (checked once at run time), else one by one with the scalar
// kernel. Every kernel gives exactly the scalar kernel's output words.
#include "trovek/hash/poseidon.hpp"
#include "trovek/hash/poseidon_kernels.hpp"
#include "trovek/hash/poseidon_scalar.hpp"

namespace trovek::hash::poseidon {

namespace {

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool kUseAvx2 = cpu_has_avx2();

}  // namespace

State Poseidon::poseidon(const State& input) {
    return kUseAvx2 ? kernels::poseidon_avx2(input) : poseidon_scalar(input);
}

void poseidon_batch(std::span<State> states) {
    std::size_t i = 0;
    if (kUseAvx2) {
        i = kernels::poseidon_avx2_batch(states);
    }
    for (; i < states.size(); ++i) states[i] = poseidon_scalar(states[i]);
}

const char* poseidon_batch_kernel() { return kUseAvx2 ? "avx2" : "scalar"; }

}  // namespace trovek::hash::poseidon
