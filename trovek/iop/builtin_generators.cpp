#include "trovek/iop/builtin_generators.hpp"

#include <array>

namespace trovek::iop::generator {

namespace {

struct RandomBuffer {
    std::array<GoldilocksField, 64> elements{};
    std::size_t counter = 64;
};

thread_local RandomBuffer tls_random;

}  // namespace

GoldilocksField RandomValueGenerator::next_random_element() {
    RandomBuffer& b = tls_random;
    if (b.counter < b.elements.size()) return b.elements[b.counter++];
    std::array<std::uint8_t, 8 * 64> bytes;
    field::fill_os_random(bytes);
    const auto fresh = field::field_elements_from_random_bytes(bytes);
    for (std::size_t i = 0; i < b.elements.size(); ++i) b.elements[i] = fresh[i];
    b.counter = 1;
    return b.elements[0];
}

std::size_t RandomValueGenerator::thread_buffer_counter() { return tls_random.counter; }

}  // namespace trovek::iop::generator
