// The circulant part of the Poseidon MDS matrix, y[r] = sum_i C[i] x[(i + r)
// mod 12], on exact integers (internal; shared by the scalar and SIMD
// kernels).
//
// A length-2m cyclic correlation splits into two of length m (the CRT for
// X^2m - 1 = (X^m - 1)(X^m + 1)):
//   y[r] + y[r + m] = cyclic(m)    of x_lo + x_hi with C_lo + C_hi,
//   y[r] - y[r + m] = negacyclic(m) of x_lo - x_hi with C_lo - C_hi,
// where negacyclic(m)[r] = sum_i c[i] s(i + r) a[(i + r) mod m] with
// s(k) = +1 for k < m and -1 otherwise. Applying it to 12 and then to the
// cyclic half of 6 leaves 9 + 9 + 36 products by small constants instead of
// 144, and a few additions. The halvings are exact: each halved sum is twice
// an integer of the original correlation.
//
// T is a signed 64-bit integer type (int64_t, or a SIMD lane wrapper) with
// +, -, a product by a small constant (mulc) and a halving of an even
// non-negative value (half). Inputs are 32-bit halves of field elements:
// every intermediate stays below 2^45 in absolute value, and the outputs are
// the exact correlations (below 2^41).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "trovek/hash/poseidon_constants.hpp"

namespace trovek::hash::poseidon::detail::circulant {

using i64 = std::int64_t;

inline constexpr std::array<i64, 12> C = [] {
    std::array<i64, 12> c{};
    for (std::size_t i = 0; i < 12; ++i) c[i] = static_cast<i64>(poseidon_constants::MDS_CIRCULANT[i]);
    return c;
}();

// Sums and differences of the two halves of a constant vector.
template <std::size_t M, std::size_t N>
constexpr std::array<i64, M> fold(const std::array<i64, N>& c, int sign) {
    std::array<i64, M> out{};
    for (std::size_t i = 0; i < M; ++i) out[i] = c[i] + sign * c[i + M];
    return out;
}

inline constexpr std::array<i64, 6> C_SUM6 = fold<6>(C, 1);
inline constexpr std::array<i64, 6> C_DIFF6 = fold<6>(C, -1);
inline constexpr std::array<i64, 3> C_SUM3 = fold<3>(C_SUM6, 1);
inline constexpr std::array<i64, 3> C_DIFF3 = fold<3>(C_SUM6, -1);

// The cyclic (NEGA false) or negacyclic (NEGA true) correlation of a with c.
template <class T, class Ops, bool NEGA, std::size_t M>
[[gnu::always_inline]] inline void correlate(const T (&a)[M], const std::array<i64, M>& c, T (&out)[M]) {
#pragma GCC unroll 6
    for (std::size_t r = 0; r < M; ++r) {
        T acc = Ops::mulc(a[r % M], c[0]);
#pragma GCC unroll 6
        for (std::size_t i = 1; i < M; ++i) acc = acc + Ops::mulc(a[(i + r) % M], NEGA && i + r >= M ? -c[i] : c[i]);
        out[r] = acc;
    }
}

// y = the circulant correlation of x (12 values).
template <class T, class Ops>
[[gnu::always_inline]] inline void correlate12(const T (&x)[12], T (&y)[12]) {
    T s6[6], d6[6];
#pragma GCC unroll 6
    for (std::size_t k = 0; k < 6; ++k) {
        s6[k] = x[k] + x[k + 6];
        d6[k] = x[k] - x[k + 6];
    }
    T s3[3], d3[3];
#pragma GCC unroll 3
    for (std::size_t k = 0; k < 3; ++k) {
        s3[k] = s6[k] + s6[k + 3];
        d3[k] = s6[k] - s6[k + 3];
    }
    T u3[3], v3[3], v6[6];
    correlate<T, Ops, false>(s3, C_SUM3, u3);
    correlate<T, Ops, true>(d3, C_DIFF3, v3);
    correlate<T, Ops, true>(d6, C_DIFF6, v6);
    T u6[6];
#pragma GCC unroll 3
    for (std::size_t r = 0; r < 3; ++r) {
        u6[r] = Ops::half(u3[r] + v3[r]);
        u6[r + 3] = Ops::half(u3[r] - v3[r]);
    }
#pragma GCC unroll 6
    for (std::size_t r = 0; r < 6; ++r) {
        y[r] = Ops::half(u6[r] + v6[r]);
        y[r + 6] = Ops::half(u6[r] - v6[r]);
    }
}

// Ops for plain 64-bit integers.
struct ScalarOps {
    [[gnu::always_inline]] static i64 mulc(i64 a, i64 c) { return a * c; }
    [[gnu::always_inline]] static i64 half(i64 a) { return static_cast<i64>(static_cast<std::uint64_t>(a) >> 1); }
};

}  // namespace trovek::hash::poseidon::detail::circulant
