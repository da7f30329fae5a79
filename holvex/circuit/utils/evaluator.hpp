// The constraint evaluator interface of the mining STARK's chips.
//
// Every chip writes its constraints once, as a function template over an
// evaluator E. An evaluator supplies six primitive operations on its value
// type E::Value:
//   constant(v)                  v (a base-field constant) as a value
//   arithmetic(c0, c1, a, b, c)  c0*a*b + c1*c (c0, c1 base-field constants)
//   constraint(c)                c must vanish on every row
//   constraint_first_row(c)      c * l_0
//   constraint_last_row(c)       c * l_last
//   constraint_transition(c)     c * z_last (every row but the last)
// and EvaluatorOps derives the rest from them, once for every evaluator.
//
// The same chip code runs natively over the base field (the quotient, once per
// point of the low-degree extension), natively over the quadratic extension
// (the transcript-binding point) and, in the recursion circuit, over extension
// targets, where each operation becomes builder calls. Constraints are folded
// in emission order, so the three must make the same operations in the same
// order: the derived operations below are therefore defined by a fixed
// sequence of primitive calls (add is arithmetic(1, 1, constant(1), a, b), mul
// is arithmetic(1, 0, a, b, constant(0)), and so on). An evaluator whose
// primitives are free (the native ones) may replace a derived operation by the
// same value computed directly; a circuit evaluator keeps the definitions.
//
// Everything is resolved at compile time: EvaluatorOps is a CRTP base, and a
// derived operation calls the most derived form of every operation it uses.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <type_traits>

#include "platform/panic.hpp"
#include "trovek/field/goldilocks_field.hpp"

namespace holvex::circuit::utils::evaluator {

using F = trovek::field::GoldilocksField;

// -1 as a field constant (p - 1).
inline constexpr F NEG_ONE = F(F::ORDER - 1);

// A signed integer as a field constant (-k is p - k).
constexpr F signed_constant(std::int64_t v) {
    return v >= 0 ? F(static_cast<std::uint64_t>(v)) : F(F::ORDER - static_cast<std::uint64_t>(-(v + 1)) - 1);
}

// A base-field constant as a value of a native value type P (the element
// itself, or (v, 0) in the extension).
template <class P>
constexpr P embed(F v) {
    if constexpr (std::is_same_v<P, F>) {
        return v;
    } else {
        return P(v);
    }
}

// What a chip needs of an evaluator. Extension is the evaluator's extension
// type and Value its value type; all implementations use the same type for
// both.
template <class E>
concept Evaluator = requires(E& e, const typename E::Value& v, F f) {
    typename E::Extension;
    typename E::Value;
    { e.constant(f) } -> std::convertible_to<typename E::Value>;
    { e.arithmetic(f, f, v, v, v) } -> std::convertible_to<typename E::Value>;
    e.constraint(v);
    e.constraint_first_row(v);
    e.constraint_last_row(v);
    e.constraint_transition(v);
};

// The operations defined once in terms of the primitives. D derives from
// EvaluatorOps<D, V> and supplies constant, arithmetic and the four
// constraint forms.
template <class D, class V>
class EvaluatorOps {
public:
    using Extension = V;
    using Value = V;

    V add(const V& a, const V& b) {
        const V one = self().constant(F::one());
        return self().arithmetic(F::one(), F::one(), one, a, b);
    }
    V sub(const V& a, const V& b) {
        const V one = self().constant(F::one());
        return self().arithmetic(F::one(), NEG_ONE, one, a, b);
    }
    V mul(const V& a, const V& b) {
        const V zero = self().constant(F::zero());
        return self().arithmetic(F::one(), F::zero(), a, b, zero);
    }
    // a*b + c
    V mad(const V& a, const V& b, const V& c) { return self().arithmetic(F::one(), F::one(), a, b, c); }
    // a*b - c
    V msub(const V& a, const V& b, const V& c) { return self().arithmetic(F::one(), NEG_ONE, a, b, c); }

    // a + b - 2ab, exclusive or of two bits.
    V xor_bit(const V& a, const V& b) {
        const V t = self().mul(a, b);
        const V d = self().add(t, t);
        const V s = self().add(a, b);
        return self().sub(s, d);
    }

    // a[0]*b[0] + ... + a[n-1]*b[n-1] with n = a.size(); b may be longer.
    V inner_product(std::span<const V> a, std::span<const V> b) {
        if (a.empty()) platform::panic("inner_product: empty first list");
        if (b.size() < a.size()) {
            platform::panicf("index out of bounds: the len is {} but the index is {}", b.size(), a.size() - 1);
        }
        V acc = self().mul(a[0], b[0]);
        for (std::size_t i = 1; i < a.size(); ++i) acc = self().mad(a[i], b[i], acc);
        return acc;
    }

    // x[0] + x[1] + ...; at least two values.
    V sum(std::span<const V> xs) {
        if (xs.size() < 2) platform::panicf("sum needs at least two values, got {}", xs.size());
        V acc = self().add(xs[0], xs[1]);
        for (std::size_t i = 2; i < xs.size(); ++i) acc = self().add(acc, xs[i]);
        return acc;
    }

    // c[0] + c[1]*x + ... by Horner's rule from the highest coefficient; one
    // coefficient is returned as it is, an empty list gives constant(0).
    V polyval(std::span<const V> coeffs, const V& x) {
        if (coeffs.empty()) return self().constant(F::zero());
        V acc = coeffs.back();
        for (std::size_t i = coeffs.size() - 1; i-- > 0;) acc = self().mad(acc, x, coeffs[i]);
        return acc;
    }

    // sum of bits[i] * 2^i: polyval(bits, constant(2)), one multiply-add by 2
    // per bit after the last.
    V pack_bits(std::span<const V> bits) {
        const V two = self().constant(F::two());
        return self().polyval(bits, two);
    }

    // constant(0) .. constant(16), in ascending order.
    std::array<V, 17> small_constants() {
        std::array<V, 17> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = self().constant(F(i));
        return out;
    }

    void constraint_eq(const V& a, const V& b) { self().constraint(self().sub(a, b)); }
    void constraint_eq_if(const V& cond, const V& a, const V& b) {
        const V d = self().sub(a, b);
        self().constraint(self().mul(cond, d));
    }
    // x^2 - x
    void constraint_bool(const V& x) { self().constraint(self().msub(x, x, x)); }
    void constraint_first_row_eq(const V& a, const V& b) { self().constraint_first_row(self().sub(a, b)); }
    void constraint_last_row_eq(const V& a, const V& b) { self().constraint_last_row(self().sub(a, b)); }
    void constraint_transition_eq(const V& a, const V& b) { self().constraint_transition(self().sub(a, b)); }

private:
    D& self() { return static_cast<D&>(*this); }
};

}  // namespace holvex::circuit::utils::evaluator
