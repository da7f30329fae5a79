// Test-only stand-in for the STARK framework's constraint consumer, with the
// same interface, until that component lands. Delete on merge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace vindra::constraint_consumer {

// Folds each constraint value into one accumulator per alpha by Horner's rule, acc = acc * alpha +
// c. Starting from zero with alpha a, constraints c1 then c2 give c1 * a + c2. Transition,
// first-row and last-row constraints are first multiplied by the matching selector given at
// construction.
template <class P>
class ConstraintConsumer {
public:
    ConstraintConsumer(std::span<const P> alphas, P z_last, P first, P last)
        : alphas_(alphas.begin(), alphas.end()), accumulators_(alphas.size(), P::zero()), z_last_(z_last),
          first_(first), last_(last) {}
    void constraint(P c) {
        // Both vectors have the same size from the constructor; the minimum only bounds the loop.
        const std::size_t n = std::min(alphas_.size(), accumulators_.size());
        for (std::size_t i = 0; i < n; ++i) accumulators_[i] = accumulators_[i] * alphas_[i] + c;
    }
    void constraint_transition(P c) { constraint(c * z_last_); }
    void constraint_first_row(P c) { constraint(c * first_); }
    void constraint_last_row(P c) { constraint(c * last_); }
    // Callable only on an rvalue, as in std::move(consumer).accumulators().
    std::vector<P> accumulators() && { return std::vector<P>(accumulators_.begin(), accumulators_.end()); }
    std::span<const P> accumulator_values() const { return {accumulators_.data(), accumulators_.size()}; }

private:
    std::vector<P> alphas_;
    std::vector<P> accumulators_;
    P z_last_, first_, last_;
};

}  // namespace vindra::constraint_consumer
