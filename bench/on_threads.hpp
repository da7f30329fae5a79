// Shared by the benchmarks that compare one thread with the whole pool.
#pragma once

#include <sched.h>

#include <cstddef>
#include <utility>

#include "platform/pool.hpp"

namespace lumra_bench {

// The whole pool of a benchmark is one worker per processor the process may
// run on (under taskset, the cores it was given), sized before any pool use.
inline std::size_t affinity_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) <= 0) return 0;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}
inline const std::size_t kPoolThreads = platform::pool::init(affinity_processors());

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
