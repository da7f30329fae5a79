// Out-of-line parts of QuadraticExtension: failing inversion, roots of unity,
// batch inversion, orders, flatten / unflatten.
#include "trovek/field/quadratic_extension.hpp"
#include "trovek/field/big_uint.hpp"

#include "platform/panic.hpp"
#include "trovek/field/types.hpp"

namespace trovek::field {

using E = QuadraticExtension;

E E::inverse() const {
    // Zero is the only element without an inverse, so an empty result means the input was zero.
    auto inv = try_inverse();
    if (!inv) platform::panic("Tried to invert zero");
    return *inv;
}

E E::root_of_unity(std::size_t k) {
    if (k > TWO_ADICITY) platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    // Squaring the primitive 2^33-th root 33 - k times leaves a primitive 2^k-th root. k = 33
    // returns the root itself, and k = 0 gives one.
    return ext_two_adic_root().exp_power_of_2(TWO_ADICITY - k);
}

std::vector<E> E::batch_multiplicative_inverse(std::span<const E> xs) {
    return field::batch_multiplicative_inverse<E>(xs);
}

BigUint E::order() {
    // The square is formed in cpp_int because p^2 does not fit in 64 bits.
    const boost::multiprecision::cpp_int p = GoldilocksField::order();
    return BigUint(p * p);
}
BigUint E::characteristic() { return GoldilocksField::characteristic(); }

std::vector<GoldilocksField> flatten(std::span<const E> xs) {
    std::vector<GoldilocksField> out;
    out.reserve(2 * xs.size());
    for (const E& x : xs) {
        out.push_back(x.c0);
        out.push_back(x.c1);
    }
    return out;
}

std::vector<E> unflatten(std::span<const GoldilocksField> ys) {
    std::vector<E> out;
    out.reserve(ys.size() / 2);
    // The bound i + 1 < size stops before an unpaired last element, so 5 inputs give 2 elements.
    for (std::size_t i = 0; i + 1 < ys.size(); i += 2) out.emplace_back(ys[i], ys[i + 1]);
    return out;
}

}  // namespace trovek::field
