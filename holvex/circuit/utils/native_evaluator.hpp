// The native evaluators: the chips' constraints as field values, folded
// straight into a STARK constraint consumer.
//
// NativeEvaluator<GoldilocksField> serves the prover's quotient (one
// evaluation per point of the low-degree extension, on many pool tasks at
// once, each with its own consumer); NativeEvaluator<QuadraticExtension> the
// transcript-binding check. The derived operations that the chips use most
// are replaced by the same values computed directly, so that a chip's
// constraint function compiles to inline field arithmetic with no allocation
// and no indirect call.
//
// The evaluator only borrows the consumer; it holds no state of its own.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

#include "holvex/circuit/utils/evaluator.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "vindra/constraint_consumer.hpp"

namespace holvex::circuit::utils::evaluator {

// Consumer: the STARK framework's constraint consumer by default; any type
// with the four constraint forms over P (a trace pre-check's) also serves.
template <class P, class C = vindra::constraint_consumer::ConstraintConsumer<P>>
class NativeEvaluator : public EvaluatorOps<NativeEvaluator<P, C>, P> {
public:
    using Consumer = C;

    explicit NativeEvaluator(Consumer& consumer) : consumer_(consumer) {}

    P constant(F v) const { return embed<P>(v); }
    P arithmetic(F c0, F c1, const P& a, const P& b, const P& c) const { return c0 * (a * b) + c1 * c; }

    P add(const P& a, const P& b) const { return a + b; }
    P sub(const P& a, const P& b) const { return a - b; }
    P mul(const P& a, const P& b) const { return a * b; }
    P mad(const P& a, const P& b, const P& c) const { return a * b + c; }
    P msub(const P& a, const P& b, const P& c) const { return a * b - c; }
    P xor_bit(const P& a, const P& b) const {
        const P t = a * b;
        return (a + b) - (t + t);
    }

    // Horner by 2 with doublings instead of multiplications.
    P pack_bits(std::span<const P> bits) const {
        if (bits.empty()) return constant(F::zero());
        P acc = bits.back();
        for (std::size_t i = bits.size() - 1; i-- > 0;) acc = acc + acc + bits[i];
        return acc;
    }

    void constraint(const P& c) { consumer_.constraint(c); }
    void constraint_first_row(const P& c) { consumer_.constraint_first_row(c); }
    void constraint_last_row(const P& c) { consumer_.constraint_last_row(c); }
    void constraint_transition(const P& c) { consumer_.constraint_transition(c); }

private:
    Consumer& consumer_;
};

using BaseEvaluator = NativeEvaluator<trovek::field::GoldilocksField>;
using ExtensionEvaluator = NativeEvaluator<trovek::field::QuadraticExtension>;

}  // namespace holvex::circuit::utils::evaluator
