// The texts of failed statement checks.
//
// Equality checks report "ensure_eq failed: <message> || left = <l>, right = <r>"
// (or, without a message, "ensure_eq failed: left = <l>, right = <r>"); the
// two values appear in their debug form: numbers in decimal, booleans as
// true/false, byte arrays as a bracketed list of decimal bytes separated by
// ", ". Condition checks report "Condition failed: `<condition>`". Peers and
// callers compare these texts, so they are built only here.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "platform/error.hpp"

namespace holvex::api::check_messages {

inline std::string debug_form(bool v) { return v ? "true" : "false"; }

template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string debug_form(T v) {
    // Unsigned char is a number here, never a character.
    if constexpr (sizeof(T) == 1) return fmt::format("{}", static_cast<int>(v));
    else return fmt::format("{}", v);
}

// "[b0, b1, ...]", every byte in decimal.
inline std::string debug_form(std::span<const std::uint8_t> bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ", ";
        out += fmt::format("{}", bytes[i]);
    }
    out += ']';
    return out;
}

template <std::size_t N>
std::string debug_form(const std::array<std::uint8_t, N>& bytes) {
    return debug_form(std::span<const std::uint8_t>(bytes));
}

inline std::string debug_form(const std::vector<std::uint8_t>& bytes) {
    return debug_form(std::span<const std::uint8_t>(bytes));
}

// Lists of wider numbers, e.g. the factors of an overflowing product: "[3, 1000]".
template <std::integral T>
    requires(sizeof(T) > 1)
std::string debug_form(std::span<const T> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) out += ", ";
        out += fmt::format("{}", values[i]);
    }
    out += ']';
    return out;
}

template <class L, class R>
std::unexpected<platform::Error> ensure_eq_failed(std::string_view message, const L& left, const R& right) {
    return platform::fail(
        fmt::format("ensure_eq failed: {} || left = {}, right = {}", message, debug_form(left), debug_form(right)));
}

template <class L, class R>
std::unexpected<platform::Error> ensure_eq_failed(const L& left, const R& right) {
    return platform::fail(fmt::format("ensure_eq failed: left = {}, right = {}", debug_form(left), debug_form(right)));
}

// "Condition failed: `<condition>`", optionally followed by a blank and `detail`.
inline std::unexpected<platform::Error> condition_failed(std::string_view condition, std::string_view detail = {}) {
    std::string text = fmt::format("Condition failed: `{}`", condition);
    if (!detail.empty()) {
        text += ' ';
        text += detail;
    }
    return platform::fail(std::move(text));
}

}  // namespace holvex::api::check_messages
