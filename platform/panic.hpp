// Internal failures.
//
// Conditions that callers must exclude (broken invariants, out-of-contract
// arguments) throw Panic. It is the one exception type for such failures; the
// Python layer maps it to its own panic exception. Nothing in the library
// aborts the process instead.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace platform {

class Panic : public std::exception {
public:
    explicit Panic(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

[[noreturn]] inline void panic(std::string message) { throw Panic(std::move(message)); }

template <class... Args>
[[noreturn]] void panicf(fmt::format_string<Args...> format, Args&&... args) {
    throw Panic(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace platform

// Checked in every build type: a failure throws Panic("assertion failed: <cond>").
#define LUMRA_ASSERT(cond)                                          \
    do {                                                            \
        if (!(cond)) ::platform::panic("assertion failed: " #cond); \
    } while (0)
