// A native check of a trace against its STARK before anything is committed:
// every constraint must vanish on every row pair (row n - 1 paired with row
// 0) and every lookup must balance. Without it, a bad trace still yields a
// proof (the quotient is interpolated from exactly 2n points), which is only
// rejected by the verifier, after all the proving work.
//
// Constraints are evaluated on the trace subgroup with the true selector
// values (l_first = 1 on row 0, l_last = 1 on row n - 1, z_last = g^r - g^-1),
// so first-row, last-row and transition constraints count only where they
// apply. A lookup balances when, for every value, the filter weights of the
// looking values equal the multiplicities of the table rows holding it; a
// looked-up value absent from the table fails on its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/error.hpp"
#include "platform/pool.hpp"
#include "trovek/field/polynomial.hpp"
#include "trovek/util/bits.hpp"
#include "vindra/lookup.hpp"
#include "vindra/stark.hpp"

namespace vindra::trace_check {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;

// A consumer that records the index of the first non-zero constraint.
class CheckingConsumer {
public:
    using F = GoldilocksField;
    CheckingConsumer(F z_last, F l_first, F l_last) : z_last_(z_last), l_first_(l_first), l_last_(l_last) {}

    void constraint(F c) {
        if (!first_failure_ && !c.is_zero()) first_failure_ = count_;
        ++count_;
    }
    void constraint_transition(F c) { constraint(c * z_last_); }
    void constraint_first_row(F c) { constraint(c * l_first_); }
    void constraint_last_row(F c) { constraint(c * l_last_); }

    std::optional<std::size_t> first_failure() const { return first_failure_; }

private:
    F z_last_, l_first_, l_last_;
    std::size_t count_ = 0;
    std::optional<std::size_t> first_failure_;
};

namespace detail {
constexpr std::size_t ROWS_PER_TASK = 256;

struct Failure {
    std::size_t row;
    std::size_t constraint;
};

platform::Status check_lookups(std::span<const lookup::Lookup> lookups,
                               std::span<const PolynomialValues<GoldilocksField>> trace);
}  // namespace detail

// The first failing constraint (lowest row, then emission order) as
// "Trace violates constraint {} on row {}", or the first unbalanced lookup
// (see check_lookups). The trace must have S::COLUMNS columns of n = 2^k rows
// each; other shapes are error values too.
template <stark::Stark S>
platform::Status check_trace(const S& stark, std::span<const PolynomialValues<GoldilocksField>> trace,
                             std::span<const GoldilocksField> public_inputs) {
    using F = GoldilocksField;
    constexpr std::size_t C = S::COLUMNS;
    const std::size_t n = trace.empty() ? 0 : trace[0].len();
    if (n == 0) return {};
    if (trace.size() != C) return platform::failf("Trace has {} columns, expected {}", trace.size(), C);
    for (std::size_t c = 0; c < C; ++c) {
        if (trace[c].len() != n) return platform::failf("Trace column {} has {} rows, expected {}", c, trace[c].len(), n);
    }
    const std::size_t degree_bits = trovek::util::log2_strict(n);
    const F g = F::root_of_unity(degree_bits);
    const F last = g.inverse();
    const std::size_t tasks = (n + detail::ROWS_PER_TASK - 1) / detail::ROWS_PER_TASK;
    auto failures = platform::pool::map(tasks, [&](std::size_t t) -> std::optional<detail::Failure> {
        std::vector<F> local(C), next(C);
        const std::size_t begin = t * detail::ROWS_PER_TASK;
        const std::size_t end = std::min(n, begin + detail::ROWS_PER_TASK);
        F x = g.exp_u64(begin);
        for (std::size_t r = begin; r < end; ++r, x *= g) {
            const std::size_t rn = (r + 1) % n;
            for (std::size_t c = 0; c < C; ++c) {
                local[c] = trace[c].values[r];
                next[c] = trace[c].values[rn];
            }
            CheckingConsumer consumer(x - last, r == 0 ? F::one() : F::zero(), r == n - 1 ? F::one() : F::zero());
            const auto frame = stark::Frame<S, F, F>::from_values(local, next, public_inputs);
            stark.eval_constraints_packed(frame, consumer);
            if (const auto f = consumer.first_failure()) return detail::Failure{r, *f};
        }
        return std::nullopt;
    });
    for (const auto& f : failures) {
        if (f) return platform::failf("Trace violates constraint {} on row {}", f->constraint, f->row);
    }
    const auto lookups = stark.lookups();
    return detail::check_lookups(lookups, trace);
}

}  // namespace vindra::trace_check
