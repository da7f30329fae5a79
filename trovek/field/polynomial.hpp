// Polynomials over GoldilocksField or QuadraticExtension, by coefficients
// (lowest degree first) or by values on a power-of-two subgroup or coset in
// natural order (entry i at shift * w^i).
//
// Both types own their lists. Transforms between the two forms are declared
// here and live with the FFT (fft.cpp); bit-reversed order is never produced
// here, callers apply it explicitly.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"

namespace trovek::field {

template <class F>
using FftRootTable = std::vector<std::vector<F>>;

template <class F>
struct PolynomialCoeffs;

template <class F>
struct PolynomialValues {
    std::vector<F> values;

    PolynomialValues() = default;
    explicit PolynomialValues(std::vector<F> v) : values(std::move(v)) {}

    std::size_t len() const { return values.size(); }

    // len entries, one at index and zero elsewhere; index >= len is an
    // internal failure (index out of bounds).
    static PolynomialValues selector(std::size_t len, std::size_t index);

    // The coefficients (inverse FFT on the subgroup of size len).
    PolynomialCoeffs<F> ifft() &&;
    // The coefficients of the polynomial whose values on shift * H are these;
    // a zero shift is the failure "Tried to invert zero".
    PolynomialCoeffs<F> coset_ifft(F shift) const;
    // The values of the same polynomial on COSET_SHIFT * H', |H'| = len * 2^rate_bits.
    PolynomialValues lde_onto_coset(std::size_t rate_bits) const;

    friend bool operator==(const PolynomialValues&, const PolynomialValues&) = default;
};

template <class F>
struct PolynomialCoeffs {
    std::vector<F> coeffs;

    PolynomialCoeffs() = default;
    explicit PolynomialCoeffs(std::vector<F> c) : coeffs(std::move(c)) {}

    static PolynomialCoeffs empty() { return {}; }
    static PolynomialCoeffs zero(std::size_t len) { return PolynomialCoeffs(std::vector<F>(len, F::zero())); }

    std::size_t len() const { return coeffs.size(); }

    // p(x) by Horner's rule from the highest coefficient; the empty polynomial is zero.
    F eval(F x) const;

    // Extends with zero coefficients to new_len. A new_len below the length is
    // the error "Trying to pad a polynomial of length {} to a length of {}.",
    // leaving the polynomial unchanged.
    platform::Status pad(std::size_t new_len);
    // A padded copy; new_len below the length is an internal failure with the
    // pad error's text.
    PolynomialCoeffs padded(std::size_t new_len) const;

    // Truncates to exactly len coefficients when the dropped ones are all
    // zero; otherwise an error naming the failed condition.
    platform::Status trim_checked(std::size_t len);

    // Consecutive pieces of chunk_size coefficients, the last one possibly
    // shorter; chunk_size 0 is the internal failure "chunk size must be non-zero".
    std::vector<PolynomialCoeffs> chunks(std::size_t chunk_size) const;

    // p += q, p -= q (p grows with zeros to the longer length), p *= scalar.
    void add_assign(const PolynomialCoeffs& q);
    void sub_assign(const PolynomialCoeffs& q);
    void mul_assign(F scalar);
    PolynomialCoeffs& operator+=(const PolynomialCoeffs& q) {
        add_assign(q);
        return *this;
    }
    PolynomialCoeffs& operator-=(const PolynomialCoeffs& q) {
        sub_assign(q);
        return *this;
    }
    PolynomialCoeffs& operator*=(F scalar) {
        mul_assign(scalar);
        return *this;
    }

    // (p(X) - p(z)) / (X - z) by synthetic division; one coefficient fewer
    // (empty for a constant or empty p).
    PolynomialCoeffs divide_by_linear(F z) const;

    // Values on the subgroup of size len (forward FFT).
    PolynomialValues<F> fft() const;
    // Values on shift * H, |H| = len, natural order. zero_factor r promises
    // that only the first len / 2^r coefficients may be non-zero.
    PolynomialValues<F> coset_fft_with_options(F shift, std::optional<std::size_t> zero_factor = std::nullopt,
                                               const FftRootTable<F>* root_table = nullptr) const;
    PolynomialValues<F> coset_fft(F shift) const { return coset_fft_with_options(shift); }

    friend bool operator==(const PolynomialCoeffs&, const PolynomialCoeffs&) = default;
};

// A base-field polynomial with every coefficient embedded as (c, 0).
PolynomialCoeffs<QuadraticExtension> to_extension(const PolynomialCoeffs<GoldilocksField>& p);

extern template struct PolynomialValues<GoldilocksField>;
extern template struct PolynomialValues<QuadraticExtension>;
extern template struct PolynomialCoeffs<GoldilocksField>;
extern template struct PolynomialCoeffs<QuadraticExtension>;

}  // namespace trovek::field
