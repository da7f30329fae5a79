// The random-access gate's shape and constraint list, written once over the
// value type F (GoldilocksField for packed base rows, QuadraticExtension at
// an extension point).
//
// Copy k of a row (s = 2^bits + 2): access index at k s, claimed element at
// k s + 1, list item i at k s + 2 + i; extra-constant wire j at c s + j; index
// bit i of copy k at c s + e + k bits + i (least significant first).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace trovek::gates::random_access {

struct RandomAccessShape {
    std::size_t bits = 0;
    std::size_t num_copies = 0;
    std::size_t num_extra_constants = 0;

    std::size_t vec_size() const { return std::size_t{1} << bits; }
    std::size_t copy_stride() const { return vec_size() + 2; }
    std::size_t wire_access_index(std::size_t copy) const { return copy * copy_stride(); }
    std::size_t wire_claimed_element(std::size_t copy) const { return copy * copy_stride() + 1; }
    std::size_t wire_list_item(std::size_t i, std::size_t copy) const { return copy * copy_stride() + 2 + i; }
    std::size_t start_extra_constants() const { return num_copies * copy_stride(); }
    std::size_t wire_extra_constant(std::size_t j) const { return start_extra_constants() + j; }
    std::size_t num_routed_wires() const { return start_extra_constants() + num_extra_constants; }
    std::size_t wire_bit(std::size_t i, std::size_t copy) const {
        return num_routed_wires() + copy * bits + i;
    }

    std::size_t num_wires() const { return num_copies * (vec_size() + 2 + bits) + num_extra_constants; }
    std::size_t degree() const { return bits + 1; }
    std::size_t num_constraints() const { return (bits + 2) * num_copies + num_extra_constants; }

    // The builder's choice for a configuration: c = min(wires / (s + bits),
    // routed / s), e = min(constants, routed - s c).
    static RandomAccessShape for_config(std::size_t bits, std::size_t num_wires, std::size_t num_routed_wires,
                                        std::size_t num_constants) {
        const std::size_t s = (std::size_t{1} << bits) + 2;
        const std::size_t copies = std::min(num_wires / (s + bits), num_routed_wires / s);
        const std::size_t extra = std::min(num_constants, num_routed_wires - s * copies);
        return RandomAccessShape{bits, copies, extra};
    }
};

// Constraint list in protocol order. wire(j) and constant(j) read values as
// F; emit(F) receives each constraint.
template <class F, class Wire, class Constant, class Emit>
void eval_constraints(const RandomAccessShape& shape, Wire&& wire, Constant&& constant, Emit&& emit) {
    std::vector<F> items;
    std::vector<F> bits(shape.bits);
    for (std::size_t copy = 0; copy < shape.num_copies; ++copy) {
        const F access_index = wire(shape.wire_access_index(copy));
        const F claimed = wire(shape.wire_claimed_element(copy));
        for (std::size_t i = 0; i < shape.bits; ++i) bits[i] = wire(shape.wire_bit(i, copy));
        for (const F& b : bits) emit(b * (b - F::one()));
        F reconstructed = F::zero();
        for (std::size_t i = shape.bits; i-- > 0;) reconstructed = reconstructed + reconstructed + bits[i];
        emit(reconstructed - access_index);
        items.resize(shape.vec_size());
        for (std::size_t i = 0; i < shape.vec_size(); ++i) items[i] = wire(shape.wire_list_item(i, copy));
        for (const F& b : bits) {
            const std::size_t half = items.size() / 2;
            for (std::size_t j = 0; j < half; ++j) {
                const F x = items[2 * j];
                const F y = items[2 * j + 1];
                items[j] = x + b * (y - x);
            }
            items.resize(half);
        }
        emit(items[0] - claimed);
    }
    for (std::size_t j = 0; j < shape.num_extra_constants; ++j) {
        emit(constant(j) - wire(shape.wire_extra_constant(j)));
    }
}

}  // namespace trovek::gates::random_access
