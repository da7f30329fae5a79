// The circuit evaluator: the chips' constraints written into recursion
// circuit 1 as builder calls, folded by the recursive constraint consumer.
//
// Each primitive is a fixed sequence of builder calls, and the derived
// operations of EvaluatorOps keep their definitions (add makes constant(1)
// and then one arithmetic_extension, mul makes constant(0) first, and so on):
// the order and operands of these calls decide the gate slots of the circuit
// and with them its verifier data, so nothing here may be reordered or
// shortcut. An extension constant (v, 0) asks the builder for 0, v, 0: the
// leading 0 only makes sure that 0 exists before v (the builder numbers
// constants in order of first request and reuses them afterwards).
//
// The evaluator borrows the builder and the consumer; it must stay on one
// thread since every call mutates the builder.
#pragma once

#include "holvex/circuit/utils/evaluator.hpp"
#include "trovek/iop/ext_target.hpp"
#include "trovek/plonk/circuit_builder.hpp"
#include "vindra/recursive_constraint_consumer.hpp"

namespace holvex::circuit::utils::symbolic_evaluator {

using evaluator::F;
using trovek::iop::ext_target::ExtensionTarget;

class SymbolicEvaluator : public evaluator::EvaluatorOps<SymbolicEvaluator, ExtensionTarget> {
public:
    using Builder = trovek::plonk::circuit_builder::CircuitBuilder;
    using Consumer = vindra::constraint_consumer::RecursiveConstraintConsumer;

    SymbolicEvaluator(Builder& builder, Consumer& consumer) : builder_(builder), consumer_(consumer) {}

    ExtensionTarget constant(F v) {
        (void)builder_.constant(F::zero());
        const auto c0 = builder_.constant(v);
        const auto c1 = builder_.constant(F::zero());
        return ExtensionTarget{{c0, c1}};
    }

    ExtensionTarget arithmetic(F c0, F c1, const ExtensionTarget& a, const ExtensionTarget& b,
                               const ExtensionTarget& c) {
        return builder_.arithmetic_extension(c0, c1, a, b, c);
    }

    void constraint(const ExtensionTarget& c) { consumer_.constraint(builder_, c); }
    void constraint_first_row(const ExtensionTarget& c) { consumer_.constraint_first_row(builder_, c); }
    void constraint_last_row(const ExtensionTarget& c) { consumer_.constraint_last_row(builder_, c); }
    void constraint_transition(const ExtensionTarget& c) { consumer_.constraint_transition(builder_, c); }

private:
    Builder& builder_;
    Consumer& consumer_;
};

}  // namespace holvex::circuit::utils::symbolic_evaluator
