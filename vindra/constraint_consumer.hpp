// Constraint consumers: the fold of a STARK's constraints into one random
// linear combination per challenge.
//
// For every alpha the accumulator is updated as acc = acc * alpha + c, in
// emission order, so after c_1 .. c_m the accumulator is
// c_1 alpha^(m-1) + ... + c_m (Horner's rule: the first constraint carries the
// highest power). The prover's native evaluation and the verifier's circuit
// evaluation agree only when both emit the same constraints in the same order.
//
// The filtered forms multiply the constraint by the first-row or last-row
// Lagrange selector, or by z_last = x - g^-1 (zero on the last row), before
// accumulating it.
//
// The consumer is the innermost object of the quotient loop (once per
// constraint per alpha per point): its lists live inline for up to four
// challenges, so building one per point allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include <boost/container/small_vector.hpp>

namespace vindra::constraint_consumer {

template <class P>
class ConstraintConsumer {
public:
    using List = boost::container::small_vector<P, 4>;

    // Keeps a copy of the alphas and one zero accumulator per alpha.
    ConstraintConsumer(std::span<const P> alphas, P z_last, P lagrange_basis_first, P lagrange_basis_last)
        : alphas_(alphas.begin(), alphas.end()),
          accumulators_(alphas.size(), P::zero()),
          z_last_(z_last),
          lagrange_basis_first_(lagrange_basis_first),
          lagrange_basis_last_(lagrange_basis_last) {}

    // A constraint that holds on every row.
    void constraint(P c) {
        const std::size_t n = std::min(alphas_.size(), accumulators_.size());
        for (std::size_t i = 0; i < n; ++i) accumulators_[i] = accumulators_[i] * alphas_[i] + c;
    }
    // Holds on every row but the last.
    void constraint_transition(P c) { constraint(c * z_last_); }
    // Holds on the first row only.
    void constraint_first_row(P c) { constraint(c * lagrange_basis_first_); }
    // Holds on the last row only.
    void constraint_last_row(P c) { constraint(c * lagrange_basis_last_); }

    // The accumulators in alpha order; ends the consumer.
    std::vector<P> accumulators() && { return std::vector<P>(accumulators_.begin(), accumulators_.end()); }
    // Read access without consuming (for the quotient loop, which scales in place).
    std::span<const P> accumulator_values() const { return {accumulators_.data(), accumulators_.size()}; }

private:
    List alphas_;
    List accumulators_;
    P z_last_;
    P lagrange_basis_first_;
    P lagrange_basis_last_;
};

}  // namespace vindra::constraint_consumer
