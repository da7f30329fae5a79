// Target: a handle to a value of a circuit under construction, either a cell
// of the witness matrix (a Wire) or a virtual value outside the matrix
// (VirtualTarget, numbered by the builder in creation order). BoolTarget is a
// target whose value the circuit constrains to 0 or 1 elsewhere.
//
// Handles are small plain values, compared and hashed by content; they own
// nothing and check nothing (the witness bounds-checks when it looks one up).
// This header has no link dependencies, so lower components (the hashing
// digests' circuit twins) can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "trovek/iop/wire.hpp"

namespace trovek::iop::target {

using wire::Wire;

class Target {
public:
    enum class Kind : std::uint8_t { Wire = 0, Virtual = 1 };  // declaration order of the variants

    constexpr Target() = default;

    static constexpr Target wire(std::size_t row, std::size_t column) { return Target(Kind::Wire, row, column); }
    static constexpr Target wire(Wire w) { return wire(w.row, w.column); }
    static constexpr Target virtual_target(std::size_t index) { return Target(Kind::Virtual, index, 0); }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_wire() const { return kind_ == Kind::Wire; }
    constexpr bool is_virtual() const { return kind_ == Kind::Virtual; }
    // Precondition: is_wire().
    constexpr Wire as_wire() const { return Wire{a_, b_}; }
    // Precondition: is_virtual().
    constexpr std::size_t index() const { return a_; }

    // The wire targets (row, c) for c in [start, end); empty when end <= start.
    static std::vector<Target> wires_from_range(std::size_t row, std::size_t start, std::size_t end) {
        std::vector<Target> out;
        for (std::size_t c = start; c < end; ++c) out.push_back(wire(row, c));
        return out;
    }

    // Position in the flat witness numbering: the matrix cells row by row,
    // then the virtual targets in index order.
    constexpr std::size_t witness_index(std::size_t num_wires, std::size_t degree) const {
        return is_wire() ? a_ * num_wires + b_ : degree * num_wires + a_;
    }

    // Generator byte form: virtual = 0, index; wire = 1, row, column (u64 LE).
    void write_bytes(std::vector<std::uint8_t>& out) const {
        auto u64 = [&](std::uint64_t v) {
            for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        if (is_virtual()) {
            out.push_back(0);
            u64(a_);
        } else {
            out.push_back(1);
            u64(a_);
            u64(b_);
        }
    }

    friend constexpr bool operator==(const Target&, const Target&) = default;

private:
    constexpr Target(Kind k, std::size_t a, std::size_t b) : kind_(k), a_(a), b_(b) {}

    Kind kind_ = Kind::Virtual;
    std::size_t a_ = 0;  // row, or the virtual index
    std::size_t b_ = 0;  // column (0 for virtual targets)
};

struct BoolTarget {
    Target target;

    // Wraps a target that the caller has constrained to be boolean.
    static constexpr BoolTarget new_unsafe(Target t) { return BoolTarget{t}; }
    friend constexpr bool operator==(const BoolTarget&, const BoolTarget&) = default;
};

}  // namespace trovek::iop::target

template <>
struct std::hash<trovek::iop::target::Target> {
    std::size_t operator()(const trovek::iop::target::Target& t) const noexcept {
        const std::size_t a = t.is_wire() ? t.as_wire().row : t.index();
        const std::size_t b = t.is_wire() ? t.as_wire().column : 0;
        std::size_t h = a * 0x9e3779b97f4a7c15ull;
        h ^= (b + 0x632be59bd9b4e019ull + (h << 6) + (h >> 2));
        return h ^ static_cast<std::size_t>(t.kind());
    }
};

// "Wire(Wire { row: R, column: C })" or "VirtualTarget { index: I }".
template <>
struct fmt::formatter<trovek::iop::target::Target> : trovek::iop::detail::PlainFormatter {
    template <class Ctx>
    auto format(const trovek::iop::target::Target& t, Ctx& ctx) const {
        if (t.is_wire()) return fmt::format_to(ctx.out(), "Wire({})", t.as_wire());
        return fmt::format_to(ctx.out(), "VirtualTarget {{ index: {} }}", t.index());
    }
};

// "BoolTarget { target: T, _private: () }".
template <>
struct fmt::formatter<trovek::iop::target::BoolTarget> : trovek::iop::detail::PlainFormatter {
    template <class Ctx>
    auto format(const trovek::iop::target::BoolTarget& t, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "BoolTarget {{ target: {}, _private: () }}", t.target);
    }
};
