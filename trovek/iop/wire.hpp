// Wire: one cell of a PLONK circuit's witness matrix, named by its row (one
// gate instance) and its column (one wire of that gate). A plain value.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>

#include <fmt/format.h>

namespace trovek::iop::detail {
// Base of the handles' formatters: no format options ("{}" only).
struct PlainFormatter {
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
};
}  // namespace trovek::iop::detail

namespace trovek::iop::wire {

struct Wire {
    std::size_t row = 0;
    std::size_t column = 0;

    friend constexpr auto operator<=>(const Wire&, const Wire&) = default;
};

}  // namespace trovek::iop::wire

template <>
struct std::hash<trovek::iop::wire::Wire> {
    std::size_t operator()(const trovek::iop::wire::Wire& w) const noexcept {
        return std::hash<std::size_t>{}(w.row * 0x9e3779b97f4a7c15ull ^ w.column);
    }
};

// "Wire { row: R, column: C }".
template <>
struct fmt::formatter<trovek::iop::wire::Wire> : trovek::iop::detail::PlainFormatter {
    template <class Ctx>
    auto format(const trovek::iop::wire::Wire& w, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "Wire {{ row: {}, column: {} }}", w.row, w.column);
    }
};
