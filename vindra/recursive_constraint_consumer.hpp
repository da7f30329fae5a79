// The circuit form of the constraint consumer: the same fold as
// ConstraintConsumer (acc = acc * alpha + c, first constraint highest power)
// over extension targets, written as builder calls. The order of the calls
// and their operands fix the gates of the recursion circuit, so they are
// part of its verifier data: per alpha, the builder's zero constant, then one
// arithmetic_extension(1, 1, (alpha, 0), acc, c); a filtered constraint first
// takes the zero extension constant and multiplies c by its selector with
// arithmetic_extension(1, 0, c, selector, zero).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "trovek/iop/ext_target.hpp"
#include "trovek/iop/target.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace vindra::constraint_consumer {

class RecursiveConstraintConsumer {
public:
    using Builder = trovek::plonk::circuit_builder::CircuitBuilder;
    using ExtensionTarget = trovek::iop::ext_target::ExtensionTarget;
    using Target = trovek::iop::target::Target;

    // One copy of zero per alpha as the starting accumulators.
    RecursiveConstraintConsumer(ExtensionTarget zero, std::vector<Target> alphas, ExtensionTarget z_last,
                                ExtensionTarget lagrange_basis_first, ExtensionTarget lagrange_basis_last)
        : z_last_(z_last),
          lagrange_basis_first_(lagrange_basis_first),
          lagrange_basis_last_(lagrange_basis_last),
          alphas_(std::move(alphas)),
          accumulators_(alphas_.size(), zero) {}

    void constraint(Builder& builder, ExtensionTarget c) {
        const std::size_t n = std::min(alphas_.size(), accumulators_.size());
        for (std::size_t i = 0; i < n; ++i) {
            const Target z = builder.zero();
            const ExtensionTarget alpha{{alphas_[i], z}};
            accumulators_[i] = builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), alpha,
                                                            accumulators_[i], c);
        }
    }
    void constraint_first_row(Builder& builder, ExtensionTarget c) { filtered(builder, c, lagrange_basis_first_); }
    void constraint_last_row(Builder& builder, ExtensionTarget c) { filtered(builder, c, lagrange_basis_last_); }
    void constraint_transition(Builder& builder, ExtensionTarget c) { filtered(builder, c, z_last_); }

    std::vector<ExtensionTarget> accumulators() && { return std::move(accumulators_); }

private:
    using GoldilocksField = trovek::field::GoldilocksField;

    void filtered(Builder& builder, ExtensionTarget c, ExtensionTarget selector) {
        const ExtensionTarget zero = builder.zero_extension();
        const ExtensionTarget f =
            builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), c, selector, zero);
        constraint(builder, f);
    }

    ExtensionTarget z_last_;
    ExtensionTarget lagrange_basis_first_;
    ExtensionTarget lagrange_basis_last_;
    std::vector<Target> alphas_;
    std::vector<ExtensionTarget> accumulators_;
};

}  // namespace vindra::constraint_consumer
