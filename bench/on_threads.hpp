// Shared by the benchmarks that compare one thread with the whole pool.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/pool.hpp"

namespace lumra_bench {

// Runs f on `threads` threads of the pool, or on the whole pool when 0.
template <class F>
void on_threads(std::size_t threads, F&& f) {
    if (threads == 0) {
        std::forward<F>(f)();
    } else {
        platform::pool::run_limited(threads, f);
    }
}

}  // namespace lumra_bench
