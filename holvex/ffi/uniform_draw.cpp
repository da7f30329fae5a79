// Uniform int8 draws: the reference and the choice of the kernel.
#include "holvex/ffi/uniform_draw.hpp"

#include <cstring>
#include <vector>

#include "platform/log.hpp"

namespace holvex::ffi::rng {
namespace {

// Known answers: random words with rejections forced in, over spans with
// and without rejections, against the reference.
bool kernel_matches_reference() {
    // Fixed seed and fixed recurrence: the 1000 test words are the same on every run.
    std::uint32_t state = 777;
    std::vector<std::uint8_t> stream(2 * 1000);
    for (auto& b : stream) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    // Word 40 is 0: a rejection for every span that is not a power of two.
    stream[80] = stream[81] = 0;
    // Spans 129 and 7 reject some words, while 256 and 1 divide 2^16, so their threshold of 0
    // never rejects; n = 999 leaves a tail past the last 32-word step, and n = 2000 exceeds the
    // 1000 words, so the words run out first.
    for (const auto& [low, span] : {std::pair{-64, 129u}, std::pair{-128, 256u}, std::pair{-3, 7u}, std::pair{0, 1u}}) {
        for (const std::size_t n : {std::size_t{5}, std::size_t{64}, std::size_t{999}, std::size_t{2000}}) {
            std::vector<std::int8_t> fast(n), slow(n);
            const auto a = detail::draw_i8_avx512bw(stream.data(), 1000, fast.data(), n, static_cast<std::int8_t>(low), span);
            const auto b = draw_i8_reference(stream.data(), 1000, slow.data(), n, static_cast<std::int8_t>(low), span);
            if (a != b || fast != slow) return false;
        }
    }
    return true;
}

}  // namespace

std::pair<std::size_t, std::size_t> draw_i8_reference(const std::uint8_t* stream, std::size_t words, std::int8_t* out,
                                                      std::size_t n, std::int8_t low, std::uint32_t span) {
    // For span 7, 65536 = 7 * 9362 + 2, so the threshold is 2 and each of the 7 values keeps
    // exactly 9362 of the 65534 accepted words.
    const std::uint32_t threshold = 65536u % span;
    std::size_t used = 0, written = 0;
    // A rejected word still counts as used.
    for (; used < words && written < n; ++used) {
        std::uint16_t x;
        std::memcpy(&x, stream + 2 * used, 2);
        const std::uint32_t m = static_cast<std::uint32_t>(x) * span;
        // m is at most 65535 * 256, below 2^24, and m >> 16 lies in 0..span-1.
        if ((m & 0xffff) >= threshold) out[written++] = static_cast<std::int8_t>(low + static_cast<int>(m >> 16));
    }
    return {used, written};
}

bool draw_kernel_available() {
    // Cached after the first query.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

DrawI8 best_draw_i8() {
    // Static initialisation runs the self-test and logs the choice once per process; later calls
    // return the stored pointer.
    static const DrawI8 best = [] {
        const auto log = platform::log::logger("holvex::ffi::rng");
        if (draw_kernel_available()) {
            if (kernel_matches_reference()) {
                log->debug("uniform draw kernel: avx512bw");
                return &detail::draw_i8_avx512bw;
            }
            log->error("avx512bw uniform draw kernel disagrees with the reference; not used");
        }
        log->debug("uniform draw kernel: scalar");
        return &draw_i8_reference;
    }();
    return best;
}

}  // namespace holvex::ffi::rng
