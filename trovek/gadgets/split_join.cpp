// Bit gadgets of the circuit builder: split_le (value -> little-endian bits
// on base-sum rows) and le_sum (bits -> value), with the thresholds that
// choose between arithmetic operations and a base-sum row.
#include <algorithm>

#include "platform/panic.hpp"
#include "trovek/gadgets/arithmetic_capacity.hpp"
#include "trovek/gadgets/split_base_generator.hpp"
#include "trovek/gadgets/split_join_generator.hpp"
#include "trovek/gates/base_sum.hpp"
#include "trovek/plonk/circuit_builder.hpp"

namespace trovek::plonk::circuit_builder {

using gadgets::arithmetic_capacity;
using gates::base_sum::BaseSumGate;

namespace {
// Limbs of the bit gadgets' base-sum rows: min(63, num_routed_wires - 1).
std::size_t base_sum_limbs(const CircuitConfig& c) { return BaseSumGate::new_from_config(c.num_routed_wires).num_limbs(); }
}  // namespace

// Builds ceil(num_bits / limbs) base-sum rows and exposes their limb wires as the bits. It pins
// the surplus limbs to zero and ties x to the row sums by Horner folding, and the registered
// generator later fills each row's chunk. With 37 routed wires, limbs is 36, so 37 bits take two
// rows.
std::vector<BoolTarget> CircuitBuilder::split_le(Target x, std::size_t num_bits) {
    if (num_bits == 0) return {};
    const std::size_t limbs = base_sum_limbs(config_);
    if (limbs == 0) platform::panic("attempt to divide by zero");
    const BaseSumGate gate(limbs);
    const std::size_t k = (num_bits + limbs - 1) / limbs;
    std::vector<std::size_t> rows;
    rows.reserve(k);
    for (std::size_t r = 0; r < k; ++r) rows.push_back(add_gate(gate, {}));

    std::vector<BoolTarget> bits;
    bits.reserve(k * limbs);
    for (const std::size_t row : rows) {
        for (std::size_t j = 0; j < limbs; ++j) {
            bits.push_back(BoolTarget::new_unsafe(Target::wire(row, BaseSumGate::START_LIMBS + j)));
        }
    }
    const Target z = zero();
    // Limbs past num_bits are pinned to zero so the rows encode exactly num_bits bits. For 37 bits
    // over two 36-limb rows, this pins the last 35 limbs of row 1.
    for (std::size_t j = num_bits; j < bits.size(); ++j) connect(bits[j].target, z);
    bits.resize(num_bits);

    // Walks the rows from the highest down, computing acc = radix * acc + row sum. The first step
    // multiplies zero, and the tests show that one row adds no arithmetic operation while two rows
    // add one.
    Target acc = z;
    const GoldilocksField radix(std::uint64_t{1} << limbs);  // limbs <= 63
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const Target c = constant(radix);
        acc = arithmetic(GoldilocksField::one(), GoldilocksField::one(), c, acc,
                         Target::wire(*it, BaseSumGate::WIRE_SUM));
    }
    connect(acc, x);
    add_simple_generator(gadgets::split_join::WireSplitGenerator{x, rows, limbs});
    return bits;
}

Target CircuitBuilder::le_sum(std::span<const BoolTarget> bits) {
    const std::size_t n = bits.size();
    if (n > 63) platform::panicf("{} bits may overflow the field", n);
    if (n == 0) return zero();
    // Horner folding costs n - 1 operations. With an arithmetic capacity of 9, ten bits still fold
    // arithmetically and eleven take a base-sum row.
    if (n - 1 <= arithmetic_capacity(config_)) {
        const Target t = two();
        Target sum = bits[n - 1].target;
        // The test i-- > 0 visits n - 2 down to 0, so each step is sum = 2 * sum + bit i. With one
        // bit the loop never runs and bits[0] is returned unchanged.
        for (std::size_t i = n - 1; i-- > 0;) {
            sum = arithmetic(GoldilocksField::one(), GoldilocksField::one(), t, sum, bits[i].target);
        }
        return sum;
    }
    const BaseSumGate gate(base_sum_limbs(config_));
    const std::size_t row = add_gate(gate, {});
    for (std::size_t i = 0; i < n; ++i) connect(bits[i].target, Target::wire(row, BaseSumGate::START_LIMBS + i));
    // The given bits must fit the row's limbs. The remaining limbs are pinned to zero so the row
    // sum equals the value of the given bits alone.
    for (std::size_t l = n; l < gate.num_limbs(); ++l) assert_zero(Target::wire(row, BaseSumGate::START_LIMBS + l));
    add_simple_generator(gadgets::split_base::BaseSumGenerator{row, std::vector<BoolTarget>(bits.begin(), bits.end())});
    return Target::wire(row, BaseSumGate::WIRE_SUM);
}

}  // namespace trovek::plonk::circuit_builder
