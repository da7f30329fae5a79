/*
 * Native bodies of ReducingFactor: reduce and reduce_base fold terms by Horner's rule from the
 * last term, reduce_polys_base weights whole polynomials by precomputed powers of base, and shift
 * scales by base^count and clears count. Each reduce call adds its input size to count, so shift
 * accounts for everything reduced since the last shift or reset.
 */
#include "trovek/util/reducing.hpp"

#include "platform/panic.hpp"
#include "platform/pool.hpp"
#include "trovek/field/types.hpp"

namespace trovek::util::reducing {

using E = ReducingFactor::E;
using F = ReducingFactor::F;

E ReducingFactor::reduce(std::span<const E> terms) {
    count += terms.size();
    E acc = E::zero();
    // For terms (a, b, c): acc = c, then c*base + b, then a + b*base + c*base^2.
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) acc = acc * base + *it;
    return acc;
}

E ReducingFactor::reduce_base(std::span<const F> terms) {
    count += terms.size();
    E acc = E::zero();
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) acc = acc * base + E(*it);
    return acc;
}

field::PolynomialCoeffs<E> ReducingFactor::reduce_polys_base(std::span<const field::PolynomialCoeffs<F>> polys) {
    count += polys.size();
    if (polys.empty()) return {};
    const std::vector<E> pw = field::powers(base).take(polys.size());
    const std::size_t len = polys[0].len();
    for (const auto& p : polys) {
        // Longer polynomials are only read up to len.
        if (p.len() < len) platform::panicf("index out of bounds: the len is {} but the index is {}", p.len(), p.len());
    }
    std::vector<E> out(len);
    platform::pool::for_each_chunk(len, 1024, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            E sum = E::zero();
            for (std::size_t j = 0; j < polys.size(); ++j) sum += pw[j] * polys[j].coeffs[i];
            out[i] = sum;
        }
    });
    return field::PolynomialCoeffs<E>(std::move(out));
}

E ReducingFactor::shift(E x) {
    const E power = base.exp_u64(count);
    count = 0;
    return x * power;
}

}  // namespace trovek::util::reducing
