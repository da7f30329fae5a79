// Reducing factor: combines terms or polynomials with successive powers of
// an extension element, sum_i base^i * terms[i], and remembers how many terms
// it has combined since the last shift (native form; the in-circuit form
// lives with the circuit builder).
#pragma once

#include <cstdint>
#include <span>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::util::reducing {

class ReducingFactor {
public:
    using F = field::GoldilocksField;
    using E = field::QuadraticExtension;

    explicit ReducingFactor(E base) : base(base) {}

    E base;
    std::uint64_t count = 0;  // terms combined since the last shift

    // sum_i base^i * terms[i] (Horner from the last term); count += len.
    E reduce(std::span<const E> terms);
    E reduce_base(std::span<const F> terms);

    // R[i] = sum_j base^j * polys[j][i] for i below the length of polys[0]
    // (empty for no polynomials), computed in parallel over i; count +=
    // number of polynomials. A polynomial shorter than the first is an
    // internal failure (index out of bounds).
    field::PolynomialCoeffs<E> reduce_polys_base(std::span<const field::PolynomialCoeffs<F>> polys);

    // x * base^count; count becomes 0.
    E shift(E x);

    void reset() { count = 0; }
};

}  // namespace trovek::util::reducing
