// QuadraticExtension: GF(p^2) = GF(p)[X] / (X^2 - 7), elements c0 + c1 * X.
//
// 7 is not a square mod p, so X^2 - 7 is irreducible. Components follow the
// base field's representation rule (any 64-bit representative; canonicalised
// when compared, printed or encoded). Multiplication forms each output
// component as an exact wide integer (up to 160 bits) and reduces it once.
//
// Byte form: 16 bytes, c0 then c1, each the 8-byte canonical little-endian
// word. Text form: "{c0} + {c1}*a" with canonical decimal components.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "trovek/field/big_uint_fwd.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace trovek::field {

namespace detail {
// x = lo + hi * 2^128 (hi < 2^32) reduced to a 64-bit representative of x mod
// p, with 2^96 = -1 and 2^128 = -2^32 (mod p).
constexpr std::uint64_t reduce_160(unsigned __int128 lo, std::uint64_t hi) {
    constexpr std::uint64_t eps = GoldilocksField::EPSILON;
    const std::uint64_t l = static_cast<std::uint64_t>(lo);
    const std::uint64_t m = static_cast<std::uint64_t>(lo >> 64) & eps;
    const std::uint64_t h = static_cast<std::uint64_t>(lo >> 96) + (hi << 32);  // < 2^64 since hi < 2^32
    std::uint64_t t0, t2;
    const bool borrow = __builtin_sub_overflow(l, h, &t0);
    t0 -= GoldilocksField::mask(borrow);  // t0 >= 2^64 - h > eps, so no second borrow
    const std::uint64_t t1 = m * eps;
    const bool carry = __builtin_add_overflow(t0, t1, &t2);
    return t2 + GoldilocksField::mask(carry);  // cannot carry again
}
}  // namespace detail

class QuadraticExtension {
public:
    using Base = GoldilocksField;
    static constexpr std::size_t DEGREE = 2;
    static constexpr std::uint64_t W = 7;  // X^2 = W
    static constexpr unsigned TWO_ADICITY = 33;
    // A primitive 2^33-th root of unity; its square is [TWO_ADIC_ROOT, 0].
    static constexpr std::array<std::uint64_t, 2> EXT_TWO_ADIC_ROOT_VALUE = {0, 0x644b17a9c6241215ull};

    Base c0;
    Base c1;

    constexpr QuadraticExtension() = default;
    constexpr QuadraticExtension(Base a0, Base a1) : c0(a0), c1(a1) {}
    // The embedding x -> [x, 0].
    constexpr explicit QuadraticExtension(Base x) : c0(x), c1(Base::zero()) {}

    static constexpr QuadraticExtension from_base(Base x) { return QuadraticExtension(x); }
    static constexpr QuadraticExtension from_basefield_array(std::array<Base, 2> a) { return {a[0], a[1]}; }
    constexpr std::array<Base, 2> to_basefield_array() const { return {c0, c1}; }

    static constexpr QuadraticExtension zero() { return {}; }
    static constexpr QuadraticExtension one() { return QuadraticExtension(Base::one()); }
    static constexpr QuadraticExtension two() { return QuadraticExtension(Base::two()); }
    static constexpr QuadraticExtension neg_one() { return QuadraticExtension(Base::neg_one()); }
    static constexpr QuadraticExtension ext_two_adic_root() {
        return {Base(EXT_TWO_ADIC_ROOT_VALUE[0]), Base(EXT_TWO_ADIC_ROOT_VALUE[1])};
    }

    constexpr bool is_zero() const { return c0.is_zero() && c1.is_zero(); }

    friend constexpr QuadraticExtension operator+(QuadraticExtension a, QuadraticExtension b) {
        return {a.c0 + b.c0, a.c1 + b.c1};
    }
    friend constexpr QuadraticExtension operator-(QuadraticExtension a, QuadraticExtension b) {
        return {a.c0 - b.c0, a.c1 - b.c1};
    }
    constexpr QuadraticExtension operator-() const { return {-c0, -c1}; }

    // [a0 b0 + 7 a1 b1, a0 b1 + a1 b0], each component reduced once.
    friend constexpr QuadraticExtension operator*(QuadraticExtension a, QuadraticExtension b) {
        using u128 = unsigned __int128;
        const u128 p00 = static_cast<u128>(a.c0.value) * b.c0.value;
        const u128 p11 = static_cast<u128>(a.c1.value) * b.c1.value;
        const u128 p01 = static_cast<u128>(a.c0.value) * b.c1.value;
        const u128 p10 = static_cast<u128>(a.c1.value) * b.c0.value;

        // 7 * p11 = 8 * p11 - p11 as a 131-bit value (hi7 : lo7).
        const u128 shifted = p11 << 3;
        const u128 lo7 = shifted - p11;
        const std::uint64_t hi7 = static_cast<std::uint64_t>(p11 >> 125) - (shifted < p11 ? 1 : 0);
        const u128 lo0 = lo7 + p00;
        const std::uint64_t hi0 = hi7 + (lo0 < p00 ? 1 : 0);

        const u128 lo1 = p01 + p10;
        const std::uint64_t hi1 = lo1 < p01 ? 1 : 0;

        return {Base(detail::reduce_160(lo0, hi0)), Base(detail::reduce_160(lo1, hi1))};
    }

    // Scaling by a base element multiplies both components.
    friend constexpr QuadraticExtension operator*(QuadraticExtension a, Base s) { return {a.c0 * s, a.c1 * s}; }
    friend constexpr QuadraticExtension operator*(Base s, QuadraticExtension a) { return a * s; }
    constexpr QuadraticExtension scalar_mul(Base s) const { return *this * s; }

    constexpr QuadraticExtension& operator+=(QuadraticExtension o) { return *this = *this + o; }
    constexpr QuadraticExtension& operator-=(QuadraticExtension o) { return *this = *this - o; }
    constexpr QuadraticExtension& operator*=(QuadraticExtension o) { return *this = *this * o; }
    constexpr QuadraticExtension& operator*=(Base s) { return *this = *this * s; }

    // [a0^2 + 7 a1^2, a0 (2 a1)].
    constexpr QuadraticExtension square() const {
        return {c0.square() + Base(W) * c1.square(), c0 * c1.doubled()};
    }
    constexpr QuadraticExtension doubled() const { return *this + *this; }

    // x^e by square-and-multiply from the lowest bit; x^0 = 1.
    constexpr QuadraticExtension exp_u64(std::uint64_t e) const {
        QuadraticExtension product = one();
        QuadraticExtension current = *this;
        while (e != 0) {
            if (e & 1) product *= current;
            current = current.square();
            e >>= 1;
        }
        return product;
    }
    // x^(2^n): n squarings.
    constexpr QuadraticExtension exp_power_of_2(std::size_t n) const {
        QuadraticExtension r = *this;
        for (std::size_t i = 0; i < n; ++i) r = r.square();
        return r;
    }

    // Through the norm: x^-1 = conj(x) / (a0^2 - 7 a1^2); the norm of a
    // non-zero element is a non-zero base element since 7 is not a square.
    std::optional<QuadraticExtension> try_inverse() const {
        if (is_zero()) return std::nullopt;
        const Base conj1 = c1 * Base::neg_one();
        const Base norm = c0.square() + Base(W) * (c1 * conj1);
        const Base i = norm.inverse();
        return QuadraticExtension(c0 * i, conj1 * i);
    }
    // Zero is the internal failure "Tried to invert zero".
    QuadraticExtension inverse() const;

    friend QuadraticExtension operator/(QuadraticExtension a, QuadraticExtension b) { return a * b.inverse(); }
    QuadraticExtension& operator/=(QuadraticExtension o) { return *this = *this / o; }

    // A primitive 2^k-th root of unity, k <= 33 (else the internal failure
    // "assertion failed: n_log <= Self::TWO_ADICITY"). For k <= 32 it is the
    // base field's root, embedded.
    static QuadraticExtension root_of_unity(std::size_t k);

    static std::vector<QuadraticExtension> batch_multiplicative_inverse(std::span<const QuadraticExtension> xs);

    // p^2 and p.
    static BigUint order();
    static BigUint characteristic();

    friend constexpr bool operator==(QuadraticExtension a, QuadraticExtension b) {
        return a.c0 == b.c0 && a.c1 == b.c1;
    }

    std::array<std::uint8_t, 16> to_bytes() const {
        std::array<std::uint8_t, 16> out;
        const auto b0 = c0.to_bytes();
        const auto b1 = c1.to_bytes();
        for (std::size_t i = 0; i < 8; ++i) {
            out[i] = b0[i];
            out[8 + i] = b1[i];
        }
        return out;
    }
    // Rejects a component word >= p.
    static std::optional<QuadraticExtension> from_canonical_bytes(std::span<const std::uint8_t, 16> bytes) {
        const auto a0 = Base::from_canonical_bytes(bytes.first<8>());
        const auto a1 = Base::from_canonical_bytes(bytes.last<8>());
        if (!a0 || !a1) return std::nullopt;
        return QuadraticExtension(*a0, *a1);
    }
};

static_assert(std::is_trivially_copyable_v<QuadraticExtension>);
static_assert(sizeof(QuadraticExtension) == 16);

// [x0.c0, x0.c1, x1.c0, x1.c1, ...].
std::vector<GoldilocksField> flatten(std::span<const QuadraticExtension> xs);
// Consecutive pairs back into extension elements; an odd last element is ignored.
std::vector<QuadraticExtension> unflatten(std::span<const GoldilocksField> ys);

}  // namespace trovek::field

template <>
struct std::hash<trovek::field::QuadraticExtension> {
    std::size_t operator()(trovek::field::QuadraticExtension x) const noexcept {
        const std::size_t h0 = std::hash<std::uint64_t>{}(x.c0.canonical());
        const std::size_t h1 = std::hash<std::uint64_t>{}(x.c1.canonical());
        return h0 ^ (h1 + 0x9e3779b97f4a7c15ull + (h0 << 6) + (h0 >> 2));
    }
};

// Display and debug text: "{c0} + {c1}*a", canonical decimal.
template <>
struct fmt::formatter<trovek::field::QuadraticExtension> {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}') throw fmt::format_error("invalid format for QuadraticExtension");
        return it;
    }
    template <class Ctx>
    auto format(trovek::field::QuadraticExtension x, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "{} + {}*a", x.c0.canonical(), x.c1.canonical());
    }
};
