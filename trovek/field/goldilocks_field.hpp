// GoldilocksField: the prime field p = 2^64 - 2^32 + 1.
//
// Representation: one 64-bit word x standing for x mod p. Every word is a
// valid element, including p .. 2^64 - 1 (which stand for x - p). Arithmetic
// accepts any representative and returns some representative of the exact
// result; values are canonicalised (one conditional subtraction) only where
// they leave the arithmetic: equality, ordering, hashing, text and bytes.
//
// With eps = 2^32 - 1 we have 2^64 = eps and 2^96 = -1 (mod p), which gives
// the branch-light 128-bit reduction below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "trovek/field/big_uint_fwd.hpp"

namespace trovek::field {

class GoldilocksField {
public:
    static constexpr std::uint64_t ORDER = 0xffffffff00000001ull;
    static constexpr std::uint64_t EPSILON = 0xffffffffull;  // 2^64 mod p
    static constexpr unsigned TWO_ADICITY = 32;
    static constexpr std::uint64_t COSET_SHIFT_VALUE = 0xc65c18b67785d900ull;
    static constexpr std::uint64_t TWO_ADIC_ROOT_VALUE = 0x64fdd1a46201e246ull;

    std::uint64_t value = 0;  // some representative; see canonical()

    constexpr GoldilocksField() = default;
    constexpr explicit GoldilocksField(std::uint64_t v) : value(v) {}

    static constexpr GoldilocksField zero() { return GoldilocksField(0); }
    static constexpr GoldilocksField one() { return GoldilocksField(1); }
    static constexpr GoldilocksField two() { return GoldilocksField(2); }
    static constexpr GoldilocksField neg_one() { return GoldilocksField(ORDER - 1); }
    static constexpr GoldilocksField coset_shift() { return GoldilocksField(COSET_SHIFT_VALUE); }
    static constexpr GoldilocksField two_adic_root() { return GoldilocksField(TWO_ADIC_ROOT_VALUE); }

    // The canonical value in [0, p).
    constexpr std::uint64_t canonical_value() const { return value >= ORDER ? value - ORDER : value; }
    // Short name of canonical_value().
    constexpr std::uint64_t canonical() const { return canonical_value(); }
    constexpr bool is_zero() const { return canonical() == 0; }

    // eps when flag is set, else 0, computed without a branch.
    static constexpr std::uint64_t mask(bool flag) { return (std::uint64_t{0} - static_cast<std::uint64_t>(flag)) & EPSILON; }

    // x mod p for a full 128-bit x. The corrections are written as masks, not
    // branches: the carry of the final addition is taken about half the time.
    static constexpr GoldilocksField from_noncanonical_u128(unsigned __int128 x) {
        const std::uint64_t lo = static_cast<std::uint64_t>(x);
        const std::uint64_t hi = static_cast<std::uint64_t>(x >> 64);
        const std::uint64_t hi_hi = hi >> 32;
        const std::uint64_t hi_lo = hi & EPSILON;
        std::uint64_t t0;
        const bool borrow = __builtin_sub_overflow(lo, hi_hi, &t0);
        t0 -= mask(borrow);  // 2^64 = eps; cannot borrow again
        const std::uint64_t t1 = hi_lo * EPSILON;
        std::uint64_t t2;
        const bool carry = __builtin_add_overflow(t0, t1, &t2);
        t2 += mask(carry);  // cannot carry again
        return GoldilocksField(t2);
    }

    // a + b; on a carry add eps, and on a second carry add eps once more.
    friend constexpr GoldilocksField operator+(GoldilocksField a, GoldilocksField b) {
        std::uint64_t s, t;
        const bool c1 = __builtin_add_overflow(a.value, b.value, &s);
        const bool c2 = __builtin_add_overflow(s, mask(c1), &t);
        return GoldilocksField(t + mask(c2));
    }
    // a - b; on a borrow subtract eps, and on a second borrow subtract eps once more.
    friend constexpr GoldilocksField operator-(GoldilocksField a, GoldilocksField b) {
        std::uint64_t d, t;
        const bool b1 = __builtin_sub_overflow(a.value, b.value, &d);
        const bool b2 = __builtin_sub_overflow(d, mask(b1), &t);
        return GoldilocksField(t - mask(b2));
    }
    friend constexpr GoldilocksField operator*(GoldilocksField a, GoldilocksField b) {
        return from_noncanonical_u128(static_cast<unsigned __int128>(a.value) * b.value);
    }
    constexpr GoldilocksField operator-() const { return GoldilocksField(0) - *this; }

    constexpr GoldilocksField& operator+=(GoldilocksField o) { return *this = *this + o; }
    constexpr GoldilocksField& operator-=(GoldilocksField o) { return *this = *this - o; }
    constexpr GoldilocksField& operator*=(GoldilocksField o) { return *this = *this * o; }

    constexpr GoldilocksField square() const { return *this * *this; }
    constexpr GoldilocksField doubled() const { return *this + *this; }

    // x^e by square-and-multiply over the bits of e, lowest first; x^0 = 1.
    constexpr GoldilocksField exp_u64(std::uint64_t e) const {
        GoldilocksField product = one();
        GoldilocksField current = *this;
        while (e != 0) {
            if (e & 1) product *= current;
            current = current.square();
            e >>= 1;
        }
        return product;
    }

    // x^(2^n): n squarings.
    constexpr GoldilocksField exp_power_of_2(std::size_t n) const {
        GoldilocksField r = *this;
        for (std::size_t i = 0; i < n; ++i) r = r.square();
        return r;
    }

    // x^-1, or none for zero. Fixed addition chain for x^(p-2).
    constexpr std::optional<GoldilocksField> try_inverse() const {
        if (is_zero()) return std::nullopt;
        const GoldilocksField x = *this;
        const GoldilocksField t2 = x.square() * x;
        const GoldilocksField t3 = t2.square() * x;
        const GoldilocksField t6 = t3.exp_power_of_2(3) * t3;
        const GoldilocksField t12 = t6.exp_power_of_2(6) * t6;
        const GoldilocksField t24 = t12.exp_power_of_2(12) * t12;
        const GoldilocksField t30 = t24.exp_power_of_2(6) * t6;
        const GoldilocksField t31 = t30.square() * x;
        const GoldilocksField t63 = t31.exp_power_of_2(32) * t31;
        return t63.square() * x;
    }

    // x^-1; zero is the internal failure "Tried to invert zero".
    GoldilocksField inverse() const;
    friend GoldilocksField operator/(GoldilocksField a, GoldilocksField b) { return a * b.inverse(); }
    GoldilocksField& operator/=(GoldilocksField o) { return *this = *this / o; }

    // 2^-n, computed from the shape of p without an inversion.
    static GoldilocksField inverse_2exp(std::size_t n);

    // A primitive 2^k-th root of unity: TWO_ADIC_ROOT squared 32 - k times.
    // k > 32 is the internal failure "assertion failed: n_log <= Self::TWO_ADICITY".
    static GoldilocksField root_of_unity(std::size_t k);

    // 1, w, w^2, ..., w^(2^k - 1) with w = root_of_unity(k).
    static std::vector<GoldilocksField> power_of_two_subgroup(std::size_t k);

    // shift * generator^i for i = 0 .. order - 1.
    static std::vector<GoldilocksField> cyclic_subgroup_coset_known_order(GoldilocksField generator,
                                                                          GoldilocksField shift,
                                                                          std::size_t order);

    // The inverses of xs in order, with one field inversion (four interleaved
    // product chains). Any zero element is the failure "Tried to invert zero".
    static std::vector<GoldilocksField> batch_multiplicative_inverse(std::span<const GoldilocksField> xs);

    // p, as an arbitrary-precision integer (both are the same for a prime field).
    static BigUint order();
    static BigUint characteristic();

    // n uniformly random canonical elements: one request of 8n bytes to the
    // operating system's random source, each 8-byte word mapped by
    // from_random_word. n = 0 makes no request. A failing source is an
    // internal failure.
    static std::vector<GoldilocksField> rand_vec(std::size_t n);

    // The per-word sampling rule for a uniformly random 64-bit word w: w
    // itself when w < p; otherwise redraw words h from the operating system's
    // random source until the low 64 bits of h * p are at most 2^64 - 2^32, and
    // take the high 64 bits of h * p. The result is canonical and uniform.
    static GoldilocksField from_random_word(std::uint64_t w);

    friend constexpr bool operator==(GoldilocksField a, GoldilocksField b) { return a.canonical() == b.canonical(); }
    friend constexpr auto operator<=>(GoldilocksField a, GoldilocksField b) { return a.canonical() <=> b.canonical(); }

    // Byte form: the canonical value, 8 bytes little-endian.
    std::array<std::uint8_t, 8> to_bytes() const {
        std::array<std::uint8_t, 8> out;
        const std::uint64_t c = canonical();
        for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> (8 * i));
        return out;
    }
    // Rejects words >= p.
    static std::optional<GoldilocksField> from_canonical_bytes(std::span<const std::uint8_t, 8> bytes) {
        std::uint64_t w = 0;
        for (int i = 7; i >= 0; --i) w = (w << 8) | bytes[static_cast<std::size_t>(i)];
        if (w >= ORDER) return std::nullopt;
        return GoldilocksField(w);
    }
};

// The redraw step of from_random_word with an explicit word source, so that
// the rule can be checked with chosen words. next_word() yields uniformly
// random 64-bit words.
template <class NextWord>
GoldilocksField field_element_from_random_word(std::uint64_t w, NextWord&& next_word) {
    if (w < GoldilocksField::ORDER) return GoldilocksField(w);
    // h -> floor(h * p / 2^64) is one-to-one and even on the accepted words.
    for (;;) {
        const std::uint64_t h = next_word();
        const unsigned __int128 prod = static_cast<unsigned __int128>(h) * GoldilocksField::ORDER;
        if (static_cast<std::uint64_t>(prod) <= 0xffffffff00000000ull) {
            return GoldilocksField(static_cast<std::uint64_t>(prod >> 64));
        }
    }
}

// Maps a buffer of random bytes (a multiple of 8) to field elements, word by
// word (little-endian) with from_random_word; for callers that fill their own
// buffers from the operating system's random source.
std::vector<GoldilocksField> field_elements_from_random_bytes(std::span<const std::uint8_t> bytes);

// Fills `out` from the operating system's random source with one request
// (repeated only if the kernel returns a short read). Failure is an internal
// failure.
void fill_os_random(std::span<std::uint8_t> out);

static_assert(std::is_trivially_copyable_v<GoldilocksField>);
static_assert(sizeof(GoldilocksField) == 8);

}  // namespace trovek::field

template <>
struct std::hash<trovek::field::GoldilocksField> {
    std::size_t operator()(trovek::field::GoldilocksField x) const noexcept {
        return std::hash<std::uint64_t>{}(x.canonical());
    }
};

// "{}" prints the canonical value in decimal; "{:x}" / "{:X}" in hexadecimal
// without prefix or padding (the debug renderings).
template <>
struct fmt::formatter<trovek::field::GoldilocksField> {
    char presentation = 'd';
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && (*it == 'x' || *it == 'X' || *it == 'd')) presentation = *it++;
        if (it != ctx.end() && *it != '}') throw fmt::format_error("invalid format for GoldilocksField");
        return it;
    }
    template <class Ctx>
    auto format(trovek::field::GoldilocksField x, Ctx& ctx) const {
        const std::uint64_t c = x.canonical();
        if (presentation == 'x') return fmt::format_to(ctx.out(), "{:x}", c);
        if (presentation == 'X') return fmt::format_to(ctx.out(), "{:X}", c);
        return fmt::format_to(ctx.out(), "{}", c);
    }
};
