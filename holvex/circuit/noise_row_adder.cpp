// Noise row addition: pair checks, the scalar reference and the kernel choice.
#include "holvex/circuit/noise_row_adder.hpp"

#include <array>
#include <cstring>

#include "platform/log.hpp"
#include "platform/panic.hpp"

namespace holvex::circuit::lumra_noise {
namespace {

// The kernel holds its lookup table in two 64-byte vectors, so only ranks up to 128 can use it;
// larger ranks take the scalar path.
constexpr std::size_t kTableBytes = 128;

bool cpu_has_kernel() {
    // The function-local static queries the CPU once, on first use; all three features are
    // required, because the kernel uses masked byte loads and the two-table byte permute.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

void add_reference(const std::int8_t* base, const std::int8_t* uniform, std::span<const PermPair> pairs,
                   std::int8_t* out) {
    for (std::size_t j = 0; j < pairs.size(); ++j) {
        const PermPair p = pairs[j];
        // The sum is formed in int and then narrowed to int8, which wraps modulo 256 as the
        // kernel's byte arithmetic does; for example, 100 + 60 - (-10) = 170 becomes -86.
        out[j] = static_cast<std::int8_t>(base[j] + uniform[p.x] - uniform[p.y]);
    }
}

// Known answers: pairs over all 128 table bytes and a length with a partial
// last step, against the reference.
bool kernel_matches_reference() {
    // A fixed linear congruential generator gives the same test inputs on every run.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    // 200 positions make three full 64-wide steps and a last step of 8, so the masked tail is
    // exercised.
    const std::size_t k = 200;
    std::vector<std::int8_t> base(k), table(kTableBytes), fast(k), slow(k);
    std::vector<std::uint8_t> xs(k), ys(k);
    std::vector<PermPair> pairs(k);
    for (auto& v : base) v = static_cast<std::int8_t>(next());
    for (auto& v : table) v = static_cast<std::int8_t>(next());
    for (std::size_t j = 0; j < k; ++j) {
        // Reducing modulo 128 lets the indices reach both halves of the table.
        pairs[j] = PermPair{next() % 128u, next() % 128u};
        xs[j] = static_cast<std::uint8_t>(pairs[j].x);
        ys[j] = static_cast<std::uint8_t>(pairs[j].y);
    }
    detail::add_noise_avx512_vbmi(base.data(), table.data(), xs.data(), ys.data(), k, fast.data());
    add_reference(base.data(), table.data(), pairs, slow.data());
    return fast == slow;
}

bool kernel_chosen() {
    static const bool chosen = [] {
        const auto log = platform::log::logger("holvex::circuit::lumra_noise");
        // The self-test runs only when the CPU has the features, so the kernel never executes
        // where its instructions are missing.
        if (cpu_has_kernel() && kernel_matches_reference()) {
            log->debug("noise row kernel: avx512-vbmi");
            return true;
        }
        if (cpu_has_kernel()) log->error("avx512-vbmi noise row kernel disagrees with the reference; not used");
        log->debug("noise row kernel: scalar");
        return false;
    }();
    return chosen;
}

}  // namespace

bool noise_kernel_available() { return cpu_has_kernel(); }

NoiseRowAdder::NoiseRowAdder(std::span<const PermPair> perm, std::size_t rank)
    : pairs_(perm.begin(), perm.end()), rank_(rank) {
    for (const PermPair& p : pairs_) {
        // Checking each pair once here lets add index the uniform row without any per-row bounds
        // checks.
        if (p.x >= rank || p.y >= rank) platform::panicf("permutation pair ({}, {}) outside rank {}", p.x, p.y, rank);
    }
    // Because of short-circuiting, the self-test runs only for ranks that fit the table; with rank
    // at most 128, every index also fits in one byte.
    kernel_ = rank <= kTableBytes && kernel_chosen();
    if (kernel_) {
        xs_.resize(pairs_.size());
        ys_.resize(pairs_.size());
        for (std::size_t j = 0; j < pairs_.size(); ++j) {
            xs_[j] = static_cast<std::uint8_t>(pairs_[j].x);
            ys_[j] = static_cast<std::uint8_t>(pairs_[j].y);
        }
    }
}

void NoiseRowAdder::add(const std::int8_t* base, const std::int8_t* uniform, std::int8_t* out) const {
    if (kernel_) {
        // Bytes past rank stay zero and are never selected, since every index is below rank; only
        // rank bytes of uniform are read.
        std::array<std::int8_t, kTableBytes> table{};
        std::memcpy(table.data(), uniform, rank_);
        detail::add_noise_avx512_vbmi(base, table.data(), xs_.data(), ys_.data(), pairs_.size(), out);
        return;
    }
    add_reference(base, uniform, pairs_, out);
}

}  // namespace holvex::circuit::lumra_noise
