// Algorithms written once over any field type of this folder
// (GoldilocksField, QuadraticExtension): powers, batch inversion, sums and
// products of sequences.
//
// A field type F provides zero(), one(), +, -, *, and inverse() (which fails
// with "Tried to invert zero" on zero).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace trovek::field {

// The endless sequence base^0, base^1, base^2, ...; next() returns the
// current power and then multiplies it by base.
template <class F>
struct Powers {
    F base;
    F current = F::one();

    explicit Powers(F b) : base(b) {}

    F next() {
        const F out = current;
        current = current * base;
        return out;
    }

    // The next n powers.
    std::vector<F> take(std::size_t n) {
        std::vector<F> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(next());
        return out;
    }
};

template <class F>
Powers<F> powers(F base) {
    return Powers<F>(base);
}

// Sum of a sequence, from zero.
template <class F>
F sum(std::span<const F> xs) {
    F acc = F::zero();
    for (const F& x : xs) acc = acc + x;
    return acc;
}

// Product of a sequence, from one.
template <class F>
F product(std::span<const F> xs) {
    F acc = F::one();
    for (const F& x : xs) acc = acc * x;
    return acc;
}

// Montgomery's trick with four interleaved product chains, so that successive
// multiplications do not wait for each other. One inversion in all; a zero
// element makes that inversion fail ("Tried to invert zero") before anything
// is returned.
template <class F>
std::vector<F> batch_multiplicative_inverse(std::span<const F> xs) {
    const std::size_t n = xs.size();
    if (n == 0) return {};
    if (n == 1) return {xs[0].inverse()};
    if (n == 2) {
        const F q = (xs[0] * xs[1]).inverse();
        return {q * xs[1], q * xs[0]};
    }
    if (n == 3) {
        const F p01 = xs[0] * xs[1];
        const F p012 = p01 * xs[2];
        const F q = p012.inverse();
        const F q01 = q * xs[2];
        return {q01 * xs[1], q01 * xs[0], q * p01};
    }

    // buf[i] = product of xs[j] over j <= i with j = i (mod 4).
    std::vector<F> buf(n);
    F c[4] = {xs[0], xs[1], xs[2], xs[3]};
    for (std::size_t i = 0; i < 4; ++i) buf[i] = xs[i];
    for (std::size_t i = 4; i < n; ++i) {
        c[i % 4] = c[i % 4] * xs[i];
        buf[i] = c[i % 4];
    }

    const F c01 = c[0] * c[1];
    const F c23 = c[2] * c[3];
    const F q = (c01 * c23).inverse();
    const F q01 = q * c23;
    const F q23 = q * c01;
    // a[k] is the inverse of the whole chain k; walking down, it becomes the
    // inverse of the chain's prefix ending below i.
    F a[4] = {q01 * c[1], q01 * c[0], q23 * c[3], q23 * c[2]};
    for (std::size_t i = n - 1; i >= 4; --i) {
        buf[i] = buf[i - 4] * a[i % 4];
        a[i % 4] = a[i % 4] * xs[i];
    }
    for (std::size_t i = 0; i < 4; ++i) buf[i] = a[i];
    return buf;
}

}  // namespace trovek::field
