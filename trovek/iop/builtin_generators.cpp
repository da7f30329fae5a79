/*
 * Supplies random field elements for witness generation. An installed process-wide override takes
 * precedence. Otherwise each thread draws from its own 64-element buffer, refilled from the
 * operating-system source once it is used up.
 */
#include "trovek/iop/builtin_generators.hpp"

#include <array>
#include <atomic>
#include <mutex>

namespace trovek::iop::generator {

namespace {

struct RandomBuffer {
    std::array<GoldilocksField, 64> elements{};
    // A counter of 64 means the buffer is empty, so a thread's first draw refills it.
    std::size_t counter = 64;
};

thread_local RandomBuffer tls_random;

// The test override; `overridden` keeps the production path free of the lock.
std::atomic<bool> overridden{false};
std::mutex override_mutex;
std::function<GoldilocksField()> override_source;

}  // namespace

void set_random_value_source(std::function<GoldilocksField()> source) {
    std::lock_guard lock(override_mutex);
    override_source = std::move(source);
    overridden.store(static_cast<bool>(override_source), std::memory_order_release);
}

GoldilocksField RandomValueGenerator::next_random_element() {
    if (overridden.load(std::memory_order_acquire)) {
        std::lock_guard lock(override_mutex);
        // The source is checked again under the lock, since it may have been cleared after the
        // flag was read.
        if (override_source) return override_source();
    }
    RandomBuffer& b = tls_random;
    if (b.counter < b.elements.size()) return b.elements[b.counter++];
    std::array<std::uint8_t, 8 * 64> bytes;
    field::fill_os_random(bytes);
    const auto fresh = field::field_elements_from_random_bytes(bytes);
    for (std::size_t i = 0; i < b.elements.size(); ++i) b.elements[i] = fresh[i];
    // Element 0 is handed out now, so the next draw starts at 1.
    b.counter = 1;
    return b.elements[0];
}

std::size_t RandomValueGenerator::thread_buffer_counter() { return tls_random.counter; }

}  // namespace trovek::iop::generator
