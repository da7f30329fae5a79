// A value behind a mutual-exclusion lock that carries a poisoned flag.
//
// run(body) takes the lock (waiting for another holder), calls body(value)
// and releases the lock. An exception that leaves body while the lock is held
// is an internal failure: the value may be half-updated, so the flag is set
// and every later run refuses with Poisoned, for the rest of the process. A
// run on a poisoned lock releases it at once and throws Poisoned without
// calling body. Recoverable failures must therefore be returned by body, not
// thrown.
//
// The value is created on first use (thread-safe, by the holder's static
// initialisation) and never destroyed before the process ends.
#pragma once

#include <mutex>
#include <utility>

namespace lumra_mining {

struct Poisoned {};

template <class T>
class PoisonableLock {
public:
    template <class Body>
    decltype(auto) run(Body&& body) {
        std::unique_lock lock(mutex_);
        if (poisoned_) throw Poisoned{};
        try {
            return std::forward<Body>(body)(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

    bool poisoned() const {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace lumra_mining
