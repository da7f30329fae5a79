// ExtensionAlgebra: pairs e0 + e1 * Y of QuadraticExtension values with
// Y^2 = 7, the algebra in which the extension gates evaluate their
// constraints. Not a field (it has zero divisors); only ring operations.
//
// Text form: "({e0}) + ({e1})*b^1", each component in the extension's text
// form.
#pragma once

#include <fmt/format.h>

#include "trovek/field/quadratic_extension.hpp"

namespace trovek::field {

class ExtensionAlgebra {
public:
    using Ext = QuadraticExtension;
    static constexpr std::size_t DEGREE = 2;

    Ext e0;
    Ext e1;

    constexpr ExtensionAlgebra() = default;
    constexpr ExtensionAlgebra(Ext a0, Ext a1) : e0(a0), e1(a1) {}
    // The embedding x -> (x, 0).
    constexpr explicit ExtensionAlgebra(Ext x) : e0(x), e1(Ext::zero()) {}

    static constexpr ExtensionAlgebra zero() { return {}; }
    static constexpr ExtensionAlgebra one() { return ExtensionAlgebra(Ext::one()); }

    friend constexpr ExtensionAlgebra operator+(ExtensionAlgebra a, ExtensionAlgebra b) {
        return {a.e0 + b.e0, a.e1 + b.e1};
    }
    friend constexpr ExtensionAlgebra operator-(ExtensionAlgebra a, ExtensionAlgebra b) {
        return {a.e0 - b.e0, a.e1 - b.e1};
    }
    constexpr ExtensionAlgebra operator-() const { return {-e0, -e1}; }

    // res[i + j] += a_i b_j for i + j < 2, else res[i + j - 2] += (7 a_i) b_j,
    // i outer: (a0 b0 + 7 a1 b1, a0 b1 + a1 b0).
    friend constexpr ExtensionAlgebra operator*(ExtensionAlgebra a, ExtensionAlgebra b) {
        const GoldilocksField w(Ext::W);
        Ext r0 = Ext::zero();
        Ext r1 = Ext::zero();
        r0 += a.e0 * b.e0;
        r1 += a.e0 * b.e1;
        r1 += a.e1 * b.e0;
        r0 += (a.e1 * w) * b.e1;
        return {r0, r1};
    }

    // (a0 s, a1 s).
    constexpr ExtensionAlgebra scalar_mul(Ext s) const { return {e0 * s, e1 * s}; }

    constexpr ExtensionAlgebra& operator+=(ExtensionAlgebra o) { return *this = *this + o; }
    constexpr ExtensionAlgebra& operator-=(ExtensionAlgebra o) { return *this = *this - o; }
    constexpr ExtensionAlgebra& operator*=(ExtensionAlgebra o) { return *this = *this * o; }

    friend constexpr bool operator==(ExtensionAlgebra a, ExtensionAlgebra b) { return a.e0 == b.e0 && a.e1 == b.e1; }
};

static_assert(std::is_trivially_copyable_v<ExtensionAlgebra>);

}  // namespace trovek::field

template <>
struct fmt::formatter<trovek::field::ExtensionAlgebra> {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}') throw fmt::format_error("invalid format for ExtensionAlgebra");
        return it;
    }
    template <class Ctx>
    auto format(const trovek::field::ExtensionAlgebra& x, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "({}) + ({})*b^{}", x.e0, x.e1, 1);
    }
};
