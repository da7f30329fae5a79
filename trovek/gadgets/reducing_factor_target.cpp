/*
 * Builds ReducingFactorTarget's reductions, sum base^i·terms[i] over extension targets. Short
 * lists become a Horner chain of multiply-adds; longer ones become reducing-gate rows, each taking
 * base and the previous row's output as its old accumulator. The per-row coefficient count is
 * derived from both wire limits of the configuration. count tracks the terms reduced so far, and
 * shift uses it to multiply by base^count and then zeroes it.
 */
#include "trovek/gadgets/reducing_factor_target.hpp"

#include <algorithm>
#include <vector>

#include "platform/panic.hpp"
#include "trovek/gates/reducing.hpp"
#include "trovek/gates/reducing_extension.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::gadgets::reducing {

using field::GoldilocksField;
using gates::reducing::ReducingGate;
using gates::reducing_extension::ReducingExtensionGate;

namespace {

bool use_arithmetic_form(const CircuitBuilder& builder, std::size_t len) {
    // With 80 routed wires, lists of up to 11 terms use multiply-adds.
    return len <= builder.config().num_routed_wires / 8 + 1;
}

// (a - b) / d, or 0 when a < b (a row that cannot hold the fixed wires).
std::size_t fit(std::size_t a, std::size_t b, std::size_t d) { return a < b ? 0 : (a - b) / d; }

void require_coefficients(std::size_t n, const char* gate) {
    // A zero coefficient count would be used as a divisor for padding and as the loop step.
    if (n == 0) platform::panicf("the configuration leaves no routed wire for a {} coefficient", gate);
}

ExtensionTarget reduce_arithmetic(const ExtensionTarget& base, std::span<const ExtensionTarget> terms,
                                  CircuitBuilder& builder) {
    // An empty list yields the zero extension.
    ExtensionTarget acc = builder.zero_extension();
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
        // Horner from the last term: for {a, b, c}, acc becomes c, then base·c + b, then base^2·c
        // + base·b + a.
        acc = builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::one(), base, acc, *it);
    }
    return acc;
}

}  // namespace

ExtensionTarget ReducingFactorTarget::reduce(std::span<const ExtensionTarget> terms, CircuitBuilder& builder) {
    // The padding zeros added below are not counted.
    count += terms.size();
    if (use_arithmetic_form(builder, terms.size())) return reduce_arithmetic(base, terms, builder);

    const auto& cfg = builder.config();
    // A row needs 4 + 4n wires and 6 + 2n routed wires. With 135 and 80, the fits are 32 and 37,
    // so n = 32.
    const std::size_t n = std::min(fit(cfg.num_wires, 4, 4), fit(cfg.num_routed_wires, 6, 2));
    require_coefficients(n, "ReducingExtensionGate");
    const ExtensionTarget zero = builder.zero_extension();
    std::vector<ExtensionTarget> reversed(terms.begin(), terms.end());
    while (reversed.size() % n != 0) reversed.push_back(zero);
    // Zeros are appended and then the list is reversed, so the padding and the highest-index terms
    // go to the first row. For five terms and n = 4, the rows get 0, 0, 0, t4 and then t3, t2, t1,
    // t0.
    std::reverse(reversed.begin(), reversed.end());

    // The first row's old accumulator is zero.
    ExtensionTarget acc = zero;
    for (std::size_t start = 0; start < reversed.size(); start += n) {
        const std::size_t row = builder.add_gate(ReducingExtensionGate(n), {});
        builder.connect_extension(base, ReducingExtensionGate::wires_alpha(row));
        builder.connect_extension(acc, ReducingExtensionGate::wires_old_acc(row));
        for (std::size_t i = 0; i < n; ++i) {
            builder.connect_extension(reversed[start + i], ReducingExtensionGate::wires_coeff(row, i));
        }
        // This row's output is the next row's old accumulator, chaining the rows.
        acc = ReducingExtensionGate::wires_output(row);
    }
    return acc;
}

ExtensionTarget ReducingFactorTarget::reduce_base(std::span<const Target> terms, CircuitBuilder& builder) {
    count += terms.size();
    if (use_arithmetic_form(builder, terms.size())) {
        std::vector<ExtensionTarget> lifted;
        lifted.reserve(terms.size());
        // Each base term is lifted so the same Horner chain applies.
        for (const Target& t : terms) lifted.push_back(builder.convert_to_ext(t));
        return reduce_arithmetic(base, lifted, builder);
    }

    const auto& cfg = builder.config();
    // Here coefficients are base targets: 4 + 3n wires and 6 + n routed wires. With 135 and 80,
    // the fits are 43 and 74, so n = 43.
    const std::size_t n = std::min(fit(cfg.num_wires, 4, 3), fit(cfg.num_routed_wires, 6, 1));
    require_coefficients(n, "ReducingGate");
    const Target zero = builder.zero();
    const ExtensionTarget zero_ext = builder.zero_extension();
    std::vector<Target> reversed(terms.begin(), terms.end());
    while (reversed.size() % n != 0) reversed.push_back(zero);
    std::reverse(reversed.begin(), reversed.end());

    ExtensionTarget acc = zero_ext;
    for (std::size_t start = 0; start < reversed.size(); start += n) {
        const std::size_t row = builder.add_gate(ReducingGate(n), {});
        builder.connect_extension(base, ReducingGate::wires_alpha(row));
        builder.connect_extension(acc, ReducingGate::wires_old_acc(row));
        for (std::size_t i = 0; i < n; ++i) {
            builder.connect(reversed[start + i], Target::wire(row, ReducingGate::wire_coeff(i)));
        }
        acc = ReducingGate::wires_output(row);
    }
    return acc;
}

ExtensionTarget ReducingFactorTarget::shift(ExtensionTarget x, CircuitBuilder& builder) {
    const ExtensionTarget zero = builder.zero_extension();
    // The comparison is between targets, not values; only the builder's zero-extension target
    // skips the exponentiation. When count is 0, exp_u64_extension returns one.
    const ExtensionTarget exp = x == zero ? zero : builder.exp_u64_extension(base, count);
    // count resets even when the exponentiation was skipped.
    count = 0;
    return builder.arithmetic_extension(GoldilocksField::one(), GoldilocksField::zero(), exp, x, zero);
}

}  // namespace trovek::gadgets::reducing
