// Worker-pool size taken from the environment at import.
//
// The variable holds a decimal number with an optional leading "+"; anything
// else (absent, empty, a sign alone, "-", blanks, other characters, a value
// above 2^64 - 1) gives the default of 6 workers. 0 asks the pool to choose:
// one worker per logical processor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumra_mining {

inline constexpr const char* kThreadCountVariable = "LUMRA_NUM_THREADS";
inline constexpr std::uint64_t kDefaultThreadCount = 6;

// The thread count for the variable's text (nullopt: variable absent).
std::uint64_t parse_thread_count(std::optional<std::string_view> text);

// Reads kThreadCountVariable from the environment and parses it.
std::uint64_t thread_count_from_env();

}  // namespace lumra_mining
