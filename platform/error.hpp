// Recoverable failures as values.
//
// A fallible function returns Result<T> (std::expected<T, Error>). An Error
// carries the exact message text that callers and peers see, and optionally
// the lower-level error it wraps (its cause). Only the outermost message is
// shown to a Python caller; full_chain() renders every level for logs.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace platform {

class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}

    const std::string& message() const noexcept { return message_; }
    const Error* cause() const noexcept { return cause_.get(); }

    // Wraps this error under a new outer message; this error becomes the cause.
    Error with_context(std::string outer) const {
        Error wrapped(std::move(outer));
        wrapped.cause_ = std::make_shared<const Error>(*this);
        return wrapped;
    }

    // "outer: cause: cause-of-cause".
    std::string full_chain() const {
        std::string text = message_;
        for (const Error* e = cause(); e != nullptr; e = e->cause()) {
            text += ": ";
            text += e->message();
        }
        return text;
    }

    friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

template <class... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> format, Args&&... args) {
    return fail(fmt::format(format, std::forward<Args>(args)...));
}

namespace detail {
template <class T>
T unwrap(std::expected<T, Error>&& r) { return std::move(*r); }
inline void unwrap(std::expected<void, Error>&&) {}
}  // namespace detail

}  // namespace platform

// TRY(expr): evaluates a Result; on error returns it from the enclosing
// function, otherwise yields the value (nothing for Result<void>).
#define TRY(...)                                                                   \
    ({                                                                             \
        auto try_result_ = (__VA_ARGS__);                                          \
        if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
        ::platform::detail::unwrap(std::move(try_result_));                        \
    })
