// Kernel selection for the native Poseidon and the batched form.
//
// The single permutation uses the AVX2 MDS kernel when the CPU has AVX2.
// For batches there are two candidates, the four-lane AVX2 kernel and the
// scalar kernel state by state; which one is faster depends on the
// microarchitecture (on cores that split 256-bit operations in two, the
// lanes kernel can lose), so the first batch call times both on a few
// states and keeps the faster. Every kernel returns the same canonical
// words, so the choice never changes a result.
#include <array>
#include <atomic>
#include <chrono>

#include "trovek/hash/poseidon.hpp"
#include "trovek/hash/poseidon_kernels.hpp"
#include "trovek/hash/poseidon_scalar.hpp"

namespace trovek::hash::poseidon {

namespace {

bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool kHasAvx2 = cpu_has_avx2();

enum class BatchKernel : int { Unknown = 0, Scalar = 1, Avx2Lanes = 2 };
std::atomic<int> g_batch_kernel{0};

void scalar_batch(std::span<State> states) {
    for (auto& s : states) s = Poseidon::poseidon(s);
}

BatchKernel choose_batch_kernel() {
    if (!kHasAvx2) return BatchKernel::Scalar;
    std::array<State, 32> probe{};
    for (std::size_t i = 0; i < probe.size(); ++i) probe[i][0] = GoldilocksField(i);
    auto best_of = [&](auto&& run) {
        auto best = std::chrono::steady_clock::duration::max();
        for (int rep = 0; rep < 5; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            run(std::span<State>(probe));
            best = std::min(best, std::chrono::steady_clock::now() - t0);
        }
        return best;
    };
    const auto lanes = best_of([](std::span<State> s) { (void)kernels::poseidon_avx2_batch(s); });
    const auto scalar = best_of(scalar_batch);
    return lanes < scalar ? BatchKernel::Avx2Lanes : BatchKernel::Scalar;
}

BatchKernel batch_kernel() {
    int k = g_batch_kernel.load(std::memory_order_relaxed);
    if (k == 0) {
        k = static_cast<int>(choose_batch_kernel());
        g_batch_kernel.store(k, std::memory_order_relaxed);
    }
    return static_cast<BatchKernel>(k);
}

}  // namespace

State Poseidon::poseidon(const State& input) {
    return kHasAvx2 ? kernels::poseidon_avx2(input) : poseidon_scalar(input);
}

void poseidon_batch(std::span<State> states) {
    std::size_t i = 0;
    if (batch_kernel() == BatchKernel::Avx2Lanes) i = kernels::poseidon_avx2_batch(states);
    scalar_batch(states.subspan(i));
}

const char* poseidon_batch_kernel() {
    return batch_kernel() == BatchKernel::Avx2Lanes ? "avx2 lanes" : (kHasAvx2 ? "avx2 mds" : "scalar");
}

}  // namespace trovek::hash::poseidon
