// The process-wide circuit caches of the proof functions: CIRCUIT_CACHE for
// proof versions 2 and 3, V1_CIRCUIT_CACHE for proof version 1. Each is a cache behind a poisonable lock
// (poisonable_lock.hpp), created empty on first use and kept until the
// process ends.
//
// Every call that uses a cache holds its lock for the whole engine call, so
// proving, warm-up, verifying and clearing never overlap on one cache; the
// caches are independent and no call takes both.
//
// The interpreter lock stays held as well (the module never releases it).
// That is deadlock-free because the body run under a cache lock is pure C++:
// it never touches a Python object and never releases the interpreter lock,
// so no other thread can be running Python, let alone waiting for the cache,
// while the cache is held. Arguments are converted before the cache is taken
// and results built after it is released.
#pragma once

#include <utility>

#include "holvex/circuit/circuit_utils.hpp"
#include "holvex/v1/circuit/circuit_utils.hpp"
#include "lumra_mining/errors.hpp"
#include "lumra_mining/poisonable_lock.hpp"

namespace lumra_mining {

inline constexpr const char* kCachePoisonedContext = "Cache poisoned by prior panic";
inline constexpr const char* kV1CachePoisonedContext = "V1 cache poisoned by prior panic";
inline constexpr const char* kPoisonedMessage = "restart required";

using CircuitCacheLock = PoisonableLock<holvex::circuit::circuit_utils::CircuitCache>;
using V1CircuitCacheLock = PoisonableLock<holvex::v1::circuit::circuit_utils::CircuitCache>;

CircuitCacheLock& circuit_cache();
V1CircuitCacheLock& v1_circuit_cache();

// Runs body(cache) under the cache's lock; a poisoned cache raises
// RuntimeError "{context}: restart required".
template <class Lock, class Body>
decltype(auto) with_cache(Lock& lock, const char* poisoned_context, Body&& body) {
    try {
        return lock.run(std::forward<Body>(body));
    } catch (const Poisoned&) {
        throw py_err(poisoned_context, kPoisonedMessage);
    }
}

// CIRCUIT_CACHE: "Cache poisoned by prior panic: restart required".
template <class Body>
decltype(auto) with_circuit_cache(Body&& body) {
    return with_cache(circuit_cache(), kCachePoisonedContext, std::forward<Body>(body));
}

// V1_CIRCUIT_CACHE: "V1 cache poisoned by prior panic: restart required".
template <class Body>
decltype(auto) with_v1_circuit_cache(Body&& body) {
    return with_cache(v1_circuit_cache(), kV1CachePoisonedContext, std::forward<Body>(body));
}

}  // namespace lumra_mining
