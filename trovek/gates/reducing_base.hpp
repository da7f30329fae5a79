// What the two reducing gates share: the row layout and the properties that
// depend only on the coefficient count and width. A row holds n Horner steps
// A_i = A_{i-1} * alpha + c_i from the old accumulator A_{-1}: the output
// A_{n-1} on wires 0 and 1, alpha on 2 and 3, the old accumulator on 4 and
// 5, then the coefficients (one wire each for base coefficients, two for
// extension coefficients), then A_0 .. A_{n-2}.
#pragma once

#include <cstddef>
#include <vector>

#include "trovek/gates/gate.hpp"
#include "trovek/gates/gate_util.hpp"

namespace trovek::gates::reducing_common {

using namespace gate;  // NOLINT: the gate vocabulary

struct Layout {
    std::size_t n;
    std::size_t coeff_width;  // 1 (base) or 2 (extension)

    static constexpr std::size_t output() { return 0; }
    static constexpr std::size_t alpha() { return 2; }
    static constexpr std::size_t old_acc() { return 4; }
    std::size_t coeff(std::size_t i) const { return 6 + coeff_width * i; }
    std::size_t acc(std::size_t i) const { return i + 1 == n ? output() : 6 + coeff_width * n + 2 * i; }
};

template <class Derived, std::size_t CoeffWidth>
class ReducingGateBase : public PerPointBaseBatch<Derived> {
public:
    explicit ReducingGateBase(std::size_t num_coeffs) : num_coeffs_(num_coeffs) {}
    std::size_t num_coeffs() const { return num_coeffs_; }
    Layout layout() const { return Layout{num_coeffs_, CoeffWidth}; }

    static ExtensionTarget wires_output(std::size_t row) { return gate_util::ext_wires(row, Layout::output()); }
    static ExtensionTarget wires_alpha(std::size_t row) { return gate_util::ext_wires(row, Layout::alpha()); }
    static ExtensionTarget wires_old_acc(std::size_t row) { return gate_util::ext_wires(row, Layout::old_acc()); }

    platform::Status serialize(std::vector<std::uint8_t>& out, const CommonCircuitData&) const override {
        gate_util::write_u64(out, num_coeffs_);
        return {};
    }
    std::size_t num_wires() const override { return (CoeffWidth + 2) * num_coeffs_ + 4; }
    std::size_t num_constants() const override { return 0; }
    std::size_t degree() const override { return 2; }
    std::size_t num_constraints() const override { return 2 * num_coeffs_; }

private:
    std::size_t num_coeffs_;
};

}  // namespace trovek::gates::reducing_common
