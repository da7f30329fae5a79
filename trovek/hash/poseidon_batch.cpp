// Kernel selection for the native Poseidon and the batched form.
//
// A SIMD kernel is a candidate only when the CPU runs its instruction set
// and it passes a start-up self-check: a few fixed states, including
// non-canonical words and words at the edges of the field, permuted by the
// kernel and by the reference definition, word for word. A kernel that
// disagrees is refused (logged as an error) and never used.
//
// The single permutation has two candidates, the scalar kernel and the AVX2
// MDS kernel; for batches the candidates are the eight-lane AVX-512 kernel, the
// four-lane AVX2 kernel and the single permutation state by state; which
// is fastest depends on the microarchitecture (on cores that split wide
// operations in two, a lanes kernel can lose), so the first call times the
// candidates on a few states and keeps the fastest. Every kernel
// returns the same canonical words, so the choice never changes a result.
// Each choice is logged once at debug level.
#include <algorithm>
#include <array>
#include <chrono>

#include "platform/log.hpp"
#include "trovek/hash/poseidon.hpp"
#include "trovek/hash/poseidon_kernels.hpp"

namespace trovek::hash::poseidon {

namespace {

constexpr const char* kLogTarget = "trovek::hash::poseidon";

enum class Isa { Avx2, Avx512 };

bool cpu_has(Isa isa) {
    __builtin_cpu_init();
    if (isa == Isa::Avx2) return __builtin_cpu_supports("avx2");
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512ifma");
}

// Sixteen fixed states (two groups of the widest kernel), mixing small
// values, edge words (0, p - 1, p, 2^64 - 1, ...) and pseudo-random words.
std::array<State, 16> self_check_states() {
    constexpr std::uint64_t P = GoldilocksField::ORDER;
    constexpr std::uint64_t edges[] = {0, 1, P - 1, P, P + 1, ~0ull, 0xffffffffull, 1ull << 63};
    std::array<State, 16> out{};
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (std::size_t k = 0; k < out.size(); ++k) {
        for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            out[k][i] = GoldilocksField((k + i) % 3 == 0 ? edges[(k * 12 + i) % std::size(edges)] : x);
        }
    }
    return out;
}

bool same_words(const State& a, const State& b) {
    for (std::size_t i = 0; i < SPONGE_WIDTH; ++i) {
        if (a[i].value != b[i].value) return false;
    }
    return true;
}

// The reference output words (canonical, as every kernel returns them).
State reference_canonical(const State& s) {
    State r = poseidon_reference(s);
    for (auto& x : r) x = GoldilocksField(x.canonical());
    return r;
}

bool single_passes_self_check(State (*kernel)(const State&)) {
    for (const State& s : self_check_states()) {
        if (!same_words(kernel(s), reference_canonical(s))) return false;
    }
    return true;
}

// Whether a kernel for `feature` may run: the CPU has it and the kernel
// agrees with the reference. A refusal is logged.
template <class Check>
bool usable(Isa feature, const char* kernel_name, Check&& check) {
    if (!cpu_has(feature)) return false;
    if (check()) return true;
    platform::log::logger(kLogTarget)->error("Poseidon {} kernel disagrees with the reference; not used", kernel_name);
    return false;
}

struct SingleChoice {
    bool avx2;
};

// Best of five runs of 32 chained permutations.
std::chrono::steady_clock::duration time_single(State (*kernel)(const State&)) {
    auto best = std::chrono::steady_clock::duration::max();
    State s{};
    for (int rep = 0; rep < 5; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 32; ++i) s = kernel(s);
        best = std::min(best, std::chrono::steady_clock::now() - t0);
    }
    return best;
}

const SingleChoice& single_choice() {
    static const SingleChoice choice = [] {
        const bool avx2 = usable(Isa::Avx2, "avx2 mds", [] { return single_passes_self_check(kernels::poseidon_avx2); }) &&
                          time_single(kernels::poseidon_avx2) < time_single(poseidon_scalar);
        platform::log::logger(kLogTarget)->debug("Poseidon permutation kernel: {}", avx2 ? "avx2 mds" : "scalar");
        return SingleChoice{avx2};
    }();
    return choice;
}

enum class BatchKernel { Single, Avx2Lanes, Avx512Lanes };

const char* batch_kernel_name(BatchKernel k) {
    switch (k) {
        case BatchKernel::Avx512Lanes: return "avx512 lanes";
        case BatchKernel::Avx2Lanes: return "avx2 lanes";
        case BatchKernel::Single: break;
    }
    return single_choice().avx2 ? "avx2 mds" : "scalar";
}

void single_batch(std::span<State> states) {
    for (auto& s : states) s = Poseidon::poseidon(s);
}

template <std::size_t (*Kernel)(std::span<State>)>
void lanes_batch(std::span<State> states) {
    const std::size_t done = Kernel(states);
    single_batch(states.subspan(done));
}

void run_batch(BatchKernel k, std::span<State> states) {
    switch (k) {
        case BatchKernel::Avx512Lanes: lanes_batch<kernels::poseidon_avx512_batch>(states); return;
        case BatchKernel::Avx2Lanes: lanes_batch<kernels::poseidon_avx2_batch>(states); return;
        case BatchKernel::Single: single_batch(states); return;
    }
}

BatchKernel choose_batch_kernel() {
    std::array<BatchKernel, 3> candidates{};
    std::size_t count = 0;
    candidates[count++] = BatchKernel::Single;
    if (usable(Isa::Avx2, "avx2 lanes", [] { return kernels::batch_kernel_passes_self_check(kernels::poseidon_avx2_batch); })) {
        candidates[count++] = BatchKernel::Avx2Lanes;
    }
    if (usable(Isa::Avx512, "avx512 lanes", [] { return kernels::batch_kernel_passes_self_check(kernels::poseidon_avx512_batch); })) {
        candidates[count++] = BatchKernel::Avx512Lanes;
    }
    BatchKernel best = BatchKernel::Single;
    if (count > 1) {
        std::array<State, 32> probe{};
        for (std::size_t i = 0; i < probe.size(); ++i) probe[i][0] = GoldilocksField(i);
        auto best_time = std::chrono::steady_clock::duration::max();
        for (std::size_t c = 0; c < count; ++c) {
            for (int rep = 0; rep < 5; ++rep) {
                const auto t0 = std::chrono::steady_clock::now();
                run_batch(candidates[c], probe);
                const auto t = std::chrono::steady_clock::now() - t0;
                if (t < best_time) {
                    best_time = t;
                    best = candidates[c];
                }
            }
        }
    }
    platform::log::logger(kLogTarget)->debug("Poseidon batch kernel: {}", batch_kernel_name(best));
    return best;
}

BatchKernel batch_kernel() {
    static const BatchKernel choice = choose_batch_kernel();
    return choice;
}

}  // namespace

bool kernels::batch_kernel_passes_self_check(std::size_t (*kernel)(std::span<State>)) {
    auto states = self_check_states();
    const std::size_t done = kernel(states);
    if (done != states.size()) return false;
    const auto inputs = self_check_states();
    for (std::size_t k = 0; k < states.size(); ++k) {
        if (!same_words(states[k], reference_canonical(inputs[k]))) return false;
    }
    return true;
}

State Poseidon::poseidon(const State& input) {
    return single_choice().avx2 ? kernels::poseidon_avx2(input) : poseidon_scalar(input);
}

void poseidon_batch(std::span<State> states) { run_batch(batch_kernel(), states); }

const char* poseidon_batch_kernel() { return batch_kernel_name(batch_kernel()); }

}  // namespace trovek::hash::poseidon
