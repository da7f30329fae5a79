// Shared pieces of the version-1 chip tests: a recording evaluator over
// version-1 frames and a degree-tracking evaluator.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "holvex/circuit/tests/chip_test_support.hpp"
#include "holvex/v1/circuit/lumra_layout.hpp"
#include "holvex/v1/circuit/utils/evaluator.hpp"
#include "vindra/evaluation_frame.hpp"

namespace holvex::v1::circuit::test_support {

using F = trovek::field::GoldilocksField;
using utils::row_view::TraceRow;
using Frame = vindra::evaluation_frame::StarkFrame<F, F, lumra_layout::COLUMNS, lumra_layout::PUBLIC_INPUTS>;
using PublicInputs = std::array<F, lumra_layout::PUBLIC_INPUTS>;

// The current version's recording evaluator: every constraint value in
// emission order, selectors applied as the row's 0/1 values.
using holvex::circuit::test_support::recorder_for_row;
using Recorder = holvex::circuit::test_support::RecordingEvaluator<F>;

// Degree of an expression in the trace values; constants have degree 0.
struct Deg {
    int d = 0;
};

class DegreeEvaluator : public utils::evaluator::EvaluatorOps<DegreeEvaluator, Deg> {
public:
    using Value = Deg;
    using Extension = Deg;
    Deg constant(F) const { return {0}; }
    Deg arithmetic(F c0, F c1, const Deg& a, const Deg& b, const Deg& c) const {
        const int prod = c0.is_zero() ? 0 : a.d + b.d;
        const int add = c1.is_zero() ? 0 : c.d;
        return {std::max(prod, add)};
    }
    void constraint(const Deg& c) { record(c.d); }
    void constraint_first_row(const Deg& c) { record(c.d); }
    void constraint_last_row(const Deg& c) { record(c.d); }
    void constraint_transition(const Deg& c) { record(c.d); }
    std::size_t count = 0;
    int max_degree = 0;

private:
    void record(int d) {
        ++count;
        max_degree = std::max(max_degree, d);
    }
};

// Per row r: the first non-zero value of `eval(recorder, frame of (r, r+1))`,
// or -1 when all vanish; `row` receives the failing row.
template <class Eval>
long first_nonzero(std::span<const TraceRow> rows, const PublicInputs& pi, Eval&& eval, std::size_t* row = nullptr) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto ev = recorder_for_row(r, rows.size());
        const auto frame = Frame::from_values(std::span<const F>(rows[r]), std::span<const F>(rows[(r + 1) % rows.size()]),
                                              std::span<const F>(pi));
        eval(ev, frame);
        for (std::size_t i = 0; i < ev.values.size(); ++i) {
            if (!ev.values[i].is_zero()) {
                if (row) *row = r;
                return static_cast<long>(i);
            }
        }
    }
    return -1;
}

}  // namespace holvex::v1::circuit::test_support
