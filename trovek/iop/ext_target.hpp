// Circuit handles of extension-field values: ExtensionTarget (the two limbs
// c0, c1 of an element c0 + c1 X of the quadratic extension) and
// ExtensionAlgebraTarget (two extension targets, an element of the extension
// algebra). Plain values like Target.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "platform/panic.hpp"
#include "trovek/iop/target.hpp"

namespace trovek::iop::ext_target {

using target::Target;

struct ExtensionTarget {
    std::array<Target, 2> limbs;

    // The targets (row, start) and (row, start + 1); the range [start, end)
    // must cover exactly two columns.
    static ExtensionTarget from_range(std::size_t row, std::size_t start, std::size_t end) {
        if (end < start || end - start != 2) platform::panic("called `Result::unwrap()` on an `Err` value");
        return ExtensionTarget{{Target::wire(row, start), Target::wire(row, start + 1)}};
    }

    const Target& operator[](std::size_t i) const { return limbs[i]; }
    Target& operator[](std::size_t i) { return limbs[i]; }
    friend constexpr bool operator==(const ExtensionTarget&, const ExtensionTarget&) = default;
};

struct ExtensionAlgebraTarget {
    std::array<ExtensionTarget, 2> components;
    friend constexpr bool operator==(const ExtensionAlgebraTarget&, const ExtensionAlgebraTarget&) = default;
};

// Limb 0 then limb 1 of each element, in order.
inline std::vector<Target> flatten_target(std::span<const ExtensionTarget> xs) {
    std::vector<Target> out;
    out.reserve(2 * xs.size());
    for (const auto& x : xs) {
        out.push_back(x.limbs[0]);
        out.push_back(x.limbs[1]);
    }
    return out;
}

}  // namespace trovek::iop::ext_target

// "ExtensionTarget([T0, T1])".
template <>
struct fmt::formatter<trovek::iop::ext_target::ExtensionTarget> : trovek::iop::detail::PlainFormatter {
    template <class Ctx>
    auto format(const trovek::iop::ext_target::ExtensionTarget& t, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "ExtensionTarget([{}, {}])", t.limbs[0], t.limbs[1]);
    }
};

// "ExtensionAlgebraTarget([E0, E1])".
template <>
struct fmt::formatter<trovek::iop::ext_target::ExtensionAlgebraTarget> : trovek::iop::detail::PlainFormatter {
    template <class Ctx>
    auto format(const trovek::iop::ext_target::ExtensionAlgebraTarget& t, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "ExtensionAlgebraTarget([{}, {}])", t.components[0], t.components[1]);
    }
};
