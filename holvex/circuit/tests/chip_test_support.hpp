// Shared pieces of the chip tests: an evaluator that records every constraint
// value (through the generic operation definitions, as a circuit evaluator
// would make them), and a driver that evaluates one chip on every row pair of
// a small trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "holvex/circuit/utils/evaluator.hpp"
#include "holvex/circuit/utils/native_evaluator.hpp"
#include "holvex/circuit/utils/row_view.hpp"
#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/quadratic_extension.hpp"
#include "vindra/constraint_consumer.hpp"

namespace holvex::circuit::test_support {

using F = trovek::field::GoldilocksField;
using QE = trovek::field::QuadraticExtension;
using utils::row_view::NUM_COLUMNS;
using utils::row_view::RowView;
using utils::row_view::TraceRow;

// Keeps every constraint in emission order; row selectors are the 0/1 values
// of the row being checked. Uses only the primitive operations, so the derived
// ones run through their generic definitions.
template <class V>
class RecordingEvaluator : public utils::evaluator::EvaluatorOps<RecordingEvaluator<V>, V> {
public:
    RecordingEvaluator(V l0, V l_last, V z_last) : l0_(l0), l_last_(l_last), z_last_(z_last) {}
    V constant(F v) const { return utils::evaluator::embed<V>(v); }
    V arithmetic(F c0, F c1, const V& a, const V& b, const V& c) const { return c0 * (a * b) + c1 * c; }
    void constraint(const V& c) { values.push_back(c); }
    void constraint_first_row(const V& c) { values.push_back(c * l0_); }
    void constraint_last_row(const V& c) { values.push_back(c * l_last_); }
    void constraint_transition(const V& c) { values.push_back(c * z_last_); }

    std::vector<V> values;

private:
    V l0_, l_last_, z_last_;
};

// Logs every primitive call ("c<v>" for constant, "a<c0>,<c1>" for
// arithmetic with c1 as a signed number, "C", "F", "L", "T" for the constraint
// forms): the call sequence a circuit evaluator would turn into builder calls.
class OpLog : public utils::evaluator::EvaluatorOps<OpLog, F> {
public:
    F constant(F v) {
        ops.push_back("c" + std::to_string(v.canonical()));
        return v;
    }
    F arithmetic(F c0, F c1, const F& a, const F& b, const F& c) {
        const std::uint64_t v1 = c1.canonical();
        ops.push_back("a" + std::to_string(c0.canonical()) + "," +
                      (v1 > F::ORDER / 2 ? "-" + std::to_string(F::ORDER - v1) : std::to_string(v1)));
        return c0 * (a * b) + c1 * c;
    }
    void constraint(const F&) { ops.push_back("C"); }
    void constraint_first_row(const F&) { ops.push_back("F"); }
    void constraint_last_row(const F&) { ops.push_back("L"); }
    void constraint_transition(const F&) { ops.push_back("T"); }

    std::vector<std::string> take() { return std::exchange(ops, {}); }
    std::vector<std::string> ops;
};

// Selector values of row r of an n-row trace.
inline RecordingEvaluator<F> recorder_for_row(std::size_t r, std::size_t n) {
    return RecordingEvaluator<F>(F(r == 0 ? 1 : 0), F(r + 1 == n ? 1 : 0), F(r + 1 == n ? 0 : 1));
}

// Per row: the constraints of `eval(ev, local view, next row, row index)`.
using ChipEval = std::function<void(RecordingEvaluator<F>&, RowView<const F>&, std::span<const F>, std::size_t)>;

struct RowResult {
    std::size_t row = 0;
    std::vector<F> values;
};

inline std::vector<RowResult> evaluate_rows(std::span<const TraceRow> rows, const ChipEval& eval) {
    std::vector<RowResult> out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto ev = recorder_for_row(r, rows.size());
        RowView<const F> view{std::span<const F>(rows[r])};
        eval(ev, view, std::span<const F>(rows[(r + 1) % rows.size()]), r);
        out.push_back({r, std::move(ev.values)});
    }
    return out;
}

// Index of the first non-zero constraint value of any row, or -1.
inline long first_nonzero(const std::vector<RowResult>& results, std::size_t* row = nullptr) {
    for (const auto& rr : results) {
        for (std::size_t i = 0; i < rr.values.size(); ++i) {
            if (!rr.values[i].is_zero()) {
                if (row) *row = rr.row;
                return static_cast<long>(i);
            }
        }
    }
    return -1;
}

inline std::vector<TraceRow> zero_trace(std::size_t n) { return std::vector<TraceRow>(n, TraceRow{}); }

// A random extension element.
inline QE random_ext(std::mt19937_64& rng) { return QE(F(rng() % F::ORDER), F(rng() % F::ORDER)); }

}  // namespace holvex::circuit::test_support
