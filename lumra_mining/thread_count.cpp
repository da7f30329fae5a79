#include "lumra_mining/thread_count.hpp"

#include <cstdlib>

namespace lumra_mining {

std::uint64_t parse_thread_count(std::optional<std::string_view> text) {
    if (!text) return kDefaultThreadCount;
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // Also covers the empty text and a lone "+".
    if (digits.empty()) return kDefaultThreadCount;
    std::uint64_t value = 0;
    for (const char c : digits) {
        // Any byte outside '0'..'9' (including every byte of a non-ASCII or
        // invalid UTF-8 text) makes the text unusable.
        if (c < '0' || c > '9') return kDefaultThreadCount;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return kDefaultThreadCount;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t thread_count_from_env() {
    const char* text = std::getenv(kThreadCountVariable);
    if (text == nullptr) return parse_thread_count(std::nullopt);
    return parse_thread_count(std::string_view(text));
}

}  // namespace lumra_mining
