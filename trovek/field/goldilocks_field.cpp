// Out-of-line parts of GoldilocksField: failing inversion, roots of unity and
// subgroups, batch inversion, the order, and sampling from the operating
// system's random source.
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/big_uint.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/panic.hpp"
#include "trovek/field/types.hpp"

namespace trovek::field {

using F = GoldilocksField;

// Out-of-line GoldilocksField operations that need panics, loops or the operating system:
// inversion that fails on zero, powers of two inverted from the shape of p, roots of unity with
// their subgroups and cosets, batch inversion handed to the generic field routine, and the order
// as a BigUint. Random sampling runs fill_os_random over getrandom, reads each 8-byte word
// little-endian and maps it through from_random_word, whose redraws pull fresh words from the same
// source through os_random_word.
F F::inverse() const {
    auto inv = try_inverse();
    if (!inv) platform::panic("Tried to invert zero");
    return *inv;
}

// For m <= 32, 2^-m = p - (p - 1) / 2^m: indeed 2^m * (p - (p - 1) / 2^m)
// = 2^m * p - (p - 1) = 1 (mod p), since 2^m divides p - 1.
F F::inverse_2exp(std::size_t n) {
    constexpr std::uint64_t p = ORDER;
    // For n up to 32 the closed form applies directly; n = 0 gives p - (p - 1) = 1.
    if (n <= TWO_ADICITY) return F(p - ((p - 1) >> n));
    const F b = F(p - ((p - 1) >> TWO_ADICITY));  // 2^-32
    F r = b;
    std::size_t m = n - TWO_ADICITY;
    // Larger n builds up 2^-32 factors until at most 32 remain: n = 70 gives r = 2^-64 with m = 6,
    // then returns 2^-6 * 2^-64 = 2^-70.
    while (m > TWO_ADICITY) {
        r *= b;
        m -= TWO_ADICITY;
    }
    return F(p - ((p - 1) >> m)) * r;
}

F F::root_of_unity(std::size_t k) {
    if (k > TWO_ADICITY) platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    return two_adic_root().exp_power_of_2(TWO_ADICITY - k);
}

std::vector<F> F::power_of_two_subgroup(std::size_t k) {
    const F w = root_of_unity(k);
    return powers(w).take(std::size_t{1} << k);
}

std::vector<F> F::cyclic_subgroup_coset_known_order(F generator, F shift, std::size_t order) {
    std::vector<F> out = powers(generator).take(order);
    for (F& x : out) x *= shift;
    return out;
}

std::vector<F> F::batch_multiplicative_inverse(std::span<const F> xs) {
    return field::batch_multiplicative_inverse<F>(xs);
}

BigUint F::order() { return BigUint(ORDER); }
BigUint F::characteristic() { return BigUint(ORDER); }

void fill_os_random(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            // An interrupted call is retried without advancing, and the outer loop finishes any
            // short read.
            if (errno == EINTR) continue;
            platform::panicf("getrandom failed: {}", std::strerror(errno));
        }
        done += static_cast<std::size_t>(got);
    }
}

namespace {
std::uint64_t os_random_word() {
    std::uint8_t bytes[8];
    fill_os_random(bytes);
    std::uint64_t w = 0;
    // bytes[0] becomes the lowest byte, the same little-endian order as read_le64.
    for (int i = 7; i >= 0; --i) w = (w << 8) | bytes[i];
    return w;
}

std::uint64_t read_le64(const std::uint8_t* p) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
}
}  // namespace

F F::from_random_word(std::uint64_t w) { return field_element_from_random_word(w, os_random_word); }

std::vector<F> field_elements_from_random_bytes(std::span<const std::uint8_t> bytes) {
    LUMRA_ASSERT(bytes.size() % 8 == 0);
    std::vector<F> out(bytes.size() / 8);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = F::from_random_word(read_le64(bytes.data() + 8 * i));
    return out;
}

std::vector<F> F::rand_vec(std::size_t n) {
    if (n == 0) return {};
    // Guards 8 * n against overflow before sizing the byte buffer.
    if (n > SIZE_MAX / 8) throw std::bad_alloc();
    std::vector<std::uint8_t> bytes(8 * n);
    fill_os_random(bytes);
    return field_elements_from_random_bytes(bytes);
}

}  // namespace trovek::field
