// Two small STARKs for the tests, and their traces.
//
// FibonacciStark: columns x0, x1 (a Fibonacci pair), i (the row index; the
// preprocessed column), p = x0 * x1 * i (a degree-3 constraint); public
// inputs x0(0), x1(0) and x1 on the last row. No lookups.
//
// RangeCheckStark: columns v, t (the table 0 .. n - 1), m (multiplicities),
// s (a 0/1 flag), v2, v3. One lookup of three looking columns [v, v2, v3],
// v filtered by s and the others always on, against t with frequencies m.
// Constraints: t(0) = 0, t' = t + 1 on transitions, s (s - 1) = 0, and the
// degree-3 s (s - 1) v = 0.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "trovek/field/goldilocks_field.hpp"
#include "trovek/field/polynomial.hpp"
#include "vindra/lookup.hpp"
#include "vindra/recursive_constraint_consumer.hpp"
#include "vindra/stark.hpp"
#include "vindra/stark_circuit.hpp"

namespace vindra::testing {

using trovek::field::GoldilocksField;
using trovek::field::PolynomialValues;
using F = GoldilocksField;

// The constraint order is fixed: the pre-check reports violations by this call order, indices 0
// through 7.
struct FibonacciStark {
    static constexpr std::size_t COLUMNS = 4;
    static constexpr std::size_t PUBLIC_INPUTS = 3;
    // Column i, which holds the row index.
    static constexpr std::size_t PREPROCESSED_COLUMN = 2;

    // The product l0 * l1 * l2 makes this degree 3, which needs a blowup of at least 2.
    std::size_t constraint_degree() const { return 3; }
    std::vector<lookup::Lookup> lookups() const { return {}; }

    template <class T, class U, class Consumer>
    void eval_constraints_packed(const stark::Frame<FibonacciStark, T, U>& frame, Consumer& consumer) const {
        const auto& l = frame.local_values;
        const auto& n = frame.next_values;
        const auto& pi = frame.public_inputs;
        // Constraints 0 and 1: the first row must equal the first two public inputs.
        consumer.constraint_first_row(l[0] - pi[0]);
        consumer.constraint_first_row(l[1] - pi[1]);
        consumer.constraint_transition(n[0] - l[1]);
        consumer.constraint_transition(n[1] - (l[0] + l[1]));
        consumer.constraint_last_row(l[1] - pi[2]);
        // Constraints 5 and 6 make i start at 0 and step by one, so i(r) = r on every row.
        consumer.constraint_first_row(l[2]);
        consumer.constraint_transition(n[2] - l[2] - T::one());
        // Constraint 7, the only degree-3 one.
        consumer.constraint(l[3] - l[0] * l[1] * l[2]);
    }

    // The same constraints, in the same order, as circuit operations.
    void eval_ext_circuit(trovek::plonk::circuit_builder::CircuitBuilder& b,
                          const stark::Frame<FibonacciStark, stark::ExtensionTarget, stark::ExtensionTarget>& frame,
                          constraint_consumer::RecursiveConstraintConsumer& consumer) const {
        const auto& l = frame.local_values;
        const auto& n = frame.next_values;
        const auto& pi = frame.public_inputs;
        // Must match eval_constraints_packed call for call, or the circuit and native evaluations
        // diverge.
        consumer.constraint_first_row(b, b.sub_extension(l[0], pi[0]));
        consumer.constraint_first_row(b, b.sub_extension(l[1], pi[1]));
        consumer.constraint_transition(b, b.sub_extension(n[0], l[1]));
        consumer.constraint_transition(b, b.sub_extension(n[1], b.add_extension(l[0], l[1])));
        consumer.constraint_last_row(b, b.sub_extension(l[1], pi[2]));
        consumer.constraint_first_row(b, l[2]);
        consumer.constraint_transition(b, b.sub_extension(b.sub_extension(n[2], l[2]), b.one_extension()));
        consumer.constraint(b, b.sub_extension(l[3], b.mul_extension(b.mul_extension(l[0], l[1]), l[2])));
    }

    // Trace columns and public inputs for 2^degree_bits rows.
    static std::pair<std::vector<PolynomialValues<F>>, std::vector<F>> trace(std::size_t degree_bits, F x0, F x1) {
        const std::size_t n = std::size_t{1} << degree_bits;
        std::vector<std::vector<F>> cols(COLUMNS, std::vector<F>(n));
        // a and b walk the sequence. With (1, 1) the rows are (1,1), (1,2), (2,3), and so on, in
        // field arithmetic.
        F a = x0, b = x1;
        for (std::size_t r = 0; r < n; ++r) {
            cols[0][r] = a;
            cols[1][r] = b;
            cols[2][r] = F(r);
            // Row 0 always has p = 0, since i is 0 there.
            cols[3][r] = a * b * F(r);
            const F c = a + b;
            a = b;
            b = c;
        }
        // The third public input is x1 on row n - 1, which the last-row constraint checks.
        std::vector<F> pis = {x0, x1, cols[1][n - 1]};
        std::vector<PolynomialValues<F>> out;
        for (auto& c : cols) out.emplace_back(std::move(c));
        return {std::move(out), std::move(pis)};
    }
};

struct RangeCheckStark {
    static constexpr std::size_t COLUMNS = 6;
    static constexpr std::size_t PUBLIC_INPUTS = 0;

    // Set by s (s - 1) v, the degree-3 constraint.
    std::size_t constraint_degree() const { return 3; }
    std::vector<lookup::Lookup> lookups() const {
        using lookup::Column;
        using lookup::Filter;
        lookup::Lookup l;
        // Looking columns v, v2 and v3 are lookup columns 0, 1 and 2; the error messages number
        // them this way.
        l.columns = {Column::single(0), Column::single(4), Column::single(5)};
        l.table = Column::single(1);
        l.frequencies = Column::single(2);
        // Only v is filtered, by s; v2 and v3 are looked up on every row.
        l.filters = {Filter::new_simple(Column::single(3)), Filter::always(), Filter::always()};
        return {l};
    }

    template <class T, class U, class Consumer>
    void eval_constraints_packed(const stark::Frame<RangeCheckStark, T, U>& frame, Consumer& consumer) const {
        const auto& l = frame.local_values;
        const auto& n = frame.next_values;
        // Together with the transition constraint below, this forces t(r) = r, the table 0..n-1.
        consumer.constraint_first_row(l[1]);
        consumer.constraint_transition(n[1] - l[1] - T::one());
        const T s = l[3];
        // Forces s to be 0 or 1.
        consumer.constraint(s * (s - T::one()));
        // A degree-3 constraint that vanishes wherever s is 0 or 1.
        consumer.constraint(s * (s - T::one()) * l[0]);
    }

    void eval_ext_circuit(trovek::plonk::circuit_builder::CircuitBuilder& b,
                          const stark::Frame<RangeCheckStark, stark::ExtensionTarget, stark::ExtensionTarget>& frame,
                          constraint_consumer::RecursiveConstraintConsumer& consumer) const {
        const auto& l = frame.local_values;
        const auto& n = frame.next_values;
        consumer.constraint_first_row(b, l[1]);
        consumer.constraint_transition(b, b.sub_extension(b.sub_extension(n[1], l[1]), b.one_extension()));
        const auto s = l[3];
        const auto s_s1 = b.mul_extension(s, b.sub_extension(s, b.one_extension()));
        consumer.constraint(b, s_s1);
        consumer.constraint(b, b.mul_extension(s_s1, l[0]));
    }

    // A valid trace of 2^degree_bits rows with pseudo-random values in range.
    static std::vector<PolynomialValues<F>> trace(std::size_t degree_bits, std::uint64_t seed) {
        const std::size_t n = std::size_t{1} << degree_bits;
        std::vector<std::vector<F>> cols(COLUMNS, std::vector<F>(n, F::zero()));
        std::uint64_t state = seed;
        // The 64-bit state wraps on overflow, which is defined for unsigned types. Each step
        // returns its top 31 bits.
        const auto next = [&] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return state >> 33;
        };
        std::vector<std::uint64_t> counts(n, 0);
        for (std::size_t r = 0; r < n; ++r) {
            cols[1][r] = F(r);
            // Reducing mod n keeps every looked-up value inside the table 0..n-1.
            const std::uint64_t v = next() % n, v2 = next() % n, v3 = next() % n;
            const bool s = (next() & 1) != 0;
            cols[0][r] = F(v);
            cols[3][r] = s ? F::one() : F::zero();
            cols[4][r] = F(v2);
            cols[5][r] = F(v3);
            // v is counted only when s is set, mirroring its filter; v2 and v3 are always counted.
            if (s) ++counts[v];
            ++counts[v2];
            ++counts[v3];
        }
        // m on row r is the number of lookups of value r. For example, drawing 3 twice puts 2 on
        // row 3.
        for (std::size_t r = 0; r < n; ++r) cols[2][r] = F(counts[r]);
        std::vector<PolynomialValues<F>> out;
        for (auto& c : cols) out.emplace_back(std::move(c));
        return out;
    }
};

// Both toy STARKs must satisfy the circuit-capable STARK concept at compile time.
static_assert(stark::CircuitStark<FibonacciStark>);
static_assert(stark::CircuitStark<RangeCheckStark>);

}  // namespace vindra::testing
