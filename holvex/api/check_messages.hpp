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
#include <ranges>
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

// Numbers in decimal; 8-bit types are numbers here, never characters.
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string debug_form(T v) {
    return fmt::format("{}", +v);
}

// Arrays, vectors and spans of numbers (32-byte hashes, factor lists):
// "[a, b, c]", every element in decimal.
template <std::ranges::contiguous_range R>
    requires std::integral<std::ranges::range_value_t<R>>
std::string debug_form(const R& values) {
    std::string out = "[";
    bool first = true;
    for (const auto v : values) {
        if (!first) out += ", ";
        first = false;
        out += fmt::format("{}", +v);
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
