// Polynomial operations and the coset transforms built on the FFT.
#include "trovek/field/polynomial.hpp"

#include <algorithm>

#include "platform/panic.hpp"
#include "trovek/field/fft.hpp"
#include "trovek/field/types.hpp"
#include "trovek/util/bits.hpp"

namespace trovek::field {

template <class F>
PolynomialValues<F> PolynomialValues<F>::selector(std::size_t len, std::size_t index) {
    // This is checked before allocating; len 0 always fails here.
    if (index >= len) platform::panicf("index out of bounds: the len is {} but the index is {}", len, index);
    std::vector<F> v(len, F::zero());
    v[index] = F::one();
    return PolynomialValues(std::move(v));
}

// This can be called only on an rvalue. *this is handed over by move, so the object must not be
// read afterwards.
template <class F>
PolynomialCoeffs<F> PolynomialValues<F>::ifft() && {
    return ifft_with_options<F>(std::move(*this));
}

template <class F>
PolynomialCoeffs<F> PolynomialValues<F>::coset_ifft(F shift) const {
    // The inverse FFT of the values p(shift * w^i) gives the coefficients of p(shift * X), which
    // are c_i * shift^i. Multiplying entry i by shift^-i undoes that: for p = a + bX, [a, b*shift]
    // times [1, shift^-1] gives [a, b]. The transform runs before the shift is inverted, so a bad
    // length fails first.
    PolynomialCoeffs<F> c = ifft_with_options<F>(*this);
    const F shift_inv = shift.inverse();
    F power = F::one();
    for (F& x : c.coeffs) {
        x *= power;
        power *= shift_inv;
    }
    return c;
}

// Interpolate, pad with zeros to n * 2^rate_bits, shift the coefficients by
// COSET_SHIFT^i, and transform with zero factor rate_bits: only the first n
// of the padded inputs can be non-zero. All in one buffer of the final size.
template <class F>
PolynomialValues<F> PolynomialValues<F>::lde_onto_coset(std::size_t rate_bits) const {
    const std::size_t n = values.size();
    const std::size_t k = util::log2_strict(n);
    // An extension beyond the largest subgroup fails before the buffer is sized
    // (and before n << rate_bits could overflow).
    if (rate_bits > F::TWO_ADICITY || k + rate_bits > F::TWO_ADICITY) {
        platform::panic("assertion failed: n_log <= Self::TWO_ADICITY");
    }
    // For n = 8 and rate_bits = 3 the buffer has 64 entries, and only the first 8 receive the
    // values.
    std::vector<F> d(n << rate_bits, F::zero());
    std::copy(values.begin(), values.end(), d.begin());
    // Only the first n entries are inverted. That leaves the coefficients of the degree-below-n
    // polynomial in front and the zeros after them, which is already the padded coefficient list.
    detail::ifft_in_place<F>(std::span<F>(d).first(n), std::nullopt, nullptr);
    F power = F::one();
    // Scaling coefficient i by g^i gives p(g * X). Its values on H' are the values of p on g * H'.
    const F shift = F(GoldilocksField::coset_shift());
    for (std::size_t i = 0; i < n; ++i) {  // the padding stays zero
        d[i] *= power;
        power *= shift;
    }
    // The root table must be built for the full length d.size(), not for n.
    const FftRootTable<F> table = fft_root_table<F>(d.size());
    fft_classic<F>(d, rate_bits, table);
    return PolynomialValues<F>(std::move(d));
}

template <class F>
F PolynomialCoeffs<F>::eval(F x) const {
    F acc = F::zero();
    // This works from the highest coefficient down. For p = 1 + 2X + 3X^2 at x = 2, acc goes 3,
    // then 3*2 + 2 = 8, then 8*2 + 1 = 17.
    for (auto it = coeffs.rbegin(); it != coeffs.rend(); ++it) acc = acc * x + *it;
    return acc;
}

template <class F>
platform::Status PolynomialCoeffs<F>::pad(std::size_t new_len) {
    // Nothing is resized on failure, so the coefficients stay as they were. A new_len equal to the
    // current length succeeds with no change.
    if (new_len < coeffs.size()) {
        return platform::failf("Trying to pad a polynomial of length {} to a length of {}.", coeffs.size(), new_len);
    }
    coeffs.resize(new_len, F::zero());
    return {};
}

template <class F>
PolynomialCoeffs<F> PolynomialCoeffs<F>::padded(std::size_t new_len) const {
    PolynomialCoeffs out = *this;
    // The padding is done on the copy, so *this is never modified, even when the call fails.
    if (auto status = out.pad(new_len); !status) platform::panic(status.error().message());
    return out;
}

template <class F>
platform::Status PolynomialCoeffs<F>::trim_checked(std::size_t len) {
    if (coeffs.size() < len) {
        return platform::failf("polynomial has {} coefficients, fewer than the requested length {}", coeffs.size(),
                               len);
    }
    // Every coefficient that would be dropped is checked before anything is resized, so a failure
    // leaves the polynomial intact.
    for (std::size_t i = len; i < coeffs.size(); ++i) {
        if (!coeffs[i].is_zero()) {
            return platform::failf("coefficient {} beyond the requested length {} is non-zero", i, len);
        }
    }
    coeffs.resize(len);
    return {};
}

template <class F>
std::vector<PolynomialCoeffs<F>> PolynomialCoeffs<F>::chunks(std::size_t chunk_size) const {
    // A zero step would never move i toward the loop bound.
    if (chunk_size == 0) platform::panic("chunk size must be non-zero");
    std::vector<PolynomialCoeffs> out;
    // This is ceiling division: 10 coefficients in chunks of 4 give 3 pieces of sizes 4, 4 and 2.
    // No coefficients give no pieces.
    out.reserve((coeffs.size() + chunk_size - 1) / chunk_size);
    for (std::size_t i = 0; i < coeffs.size(); i += chunk_size) {
        const std::size_t end = std::min(coeffs.size(), i + chunk_size);
        out.emplace_back(std::vector<F>(coeffs.begin() + static_cast<std::ptrdiff_t>(i),
                                        coeffs.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return out;
}

template <class F>
void PolynomialCoeffs<F>::add_assign(const PolynomialCoeffs& q) {
    // The polynomial only grows. When p is longer than q, p's upper coefficients are left as they
    // are.
    if (coeffs.size() < q.coeffs.size()) coeffs.resize(q.coeffs.size(), F::zero());
    for (std::size_t i = 0; i < q.coeffs.size(); ++i) coeffs[i] += q.coeffs[i];
}

template <class F>
void PolynomialCoeffs<F>::sub_assign(const PolynomialCoeffs& q) {
    if (coeffs.size() < q.coeffs.size()) coeffs.resize(q.coeffs.size(), F::zero());
    for (std::size_t i = 0; i < q.coeffs.size(); ++i) coeffs[i] -= q.coeffs[i];
}

template <class F>
void PolynomialCoeffs<F>::mul_assign(F scalar) {
    for (F& c : coeffs) c *= scalar;
}

// Horner from the top: the running values are the quotient's coefficients
// (highest first), the last one is p(z).
template <class F>
PolynomialCoeffs<F> PolynomialCoeffs<F>::divide_by_linear(F z) const {
    if (coeffs.empty()) return {};
    std::vector<F> q(coeffs.size() - 1);
    F acc = F::zero();
    // i runs from the top index down to 1, so c_0 is never added and q has one fewer entry. For p
    // = [2, -3, 1] and z = 1: acc = 1 gives q[1] = 1, then acc = 1 - 3 = -2 gives q[0] = -2, so q
    // = X - 2.
    for (std::size_t i = coeffs.size(); i-- > 1;) {
        acc = acc * z + coeffs[i];
        q[i - 1] = acc;
    }
    return PolynomialCoeffs(std::move(q));
}

template <class F>
PolynomialValues<F> PolynomialCoeffs<F>::fft() const {
    // The coefficients are copied first, because the transform runs in place on its argument and
    // this object is const.
    std::vector<F> v = coeffs;
    fft_dispatch<F>(v);
    return PolynomialValues<F>(std::move(v));
}

template <class F>
PolynomialValues<F> PolynomialCoeffs<F>::coset_fft_with_options(F shift, std::optional<std::size_t> zero_factor,
                                                                const FftRootTable<F>* root_table) const {
    std::vector<F> d(coeffs.size());
    F power = F::one();
    // Scaling c_i by shift^i gives p(shift * X), whose transform at w^i is p(shift * w^i).
    for (std::size_t i = 0; i < coeffs.size(); ++i) {
        d[i] = power * coeffs[i];
        power *= shift;
    }
    // zero_factor and root_table are passed to the transform unchanged.
    fft_dispatch<F>(d, zero_factor, root_table);
    return PolynomialValues<F>(std::move(d));
}

PolynomialCoeffs<QuadraticExtension> to_extension(const PolynomialCoeffs<GoldilocksField>& p) {
    std::vector<QuadraticExtension> c;
    c.reserve(p.len());
    // The result has the same length as p, zero coefficients included.
    for (const GoldilocksField x : p.coeffs) c.emplace_back(x);
    return PolynomialCoeffs<QuadraticExtension>(std::move(c));
}

template struct PolynomialValues<GoldilocksField>;
template struct PolynomialValues<QuadraticExtension>;
template struct PolynomialCoeffs<GoldilocksField>;
template struct PolynomialCoeffs<QuadraticExtension>;

}  // namespace trovek::field
