// The process-wide worker pool (oneTBB).
//
// Every data-parallel loop of the library runs through these helpers. The pool
// is sized once (init); code that runs before init gets a pool with one worker
// per logical processor. Results never depend on the number of workers: each
// helper either writes disjoint slots or returns results in input order.
//
// Exceptions thrown inside a task are carried to the calling thread and
// rethrown there; none escapes a worker thread. Fire-and-forget tasks (spawn)
// have no caller to report to: their exceptions are logged and dropped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

namespace platform::pool {

// Sizes the pool: `threads` workers, or one per logical processor when 0.
// Only the first call (or first use) fixes the size; later calls return it.
std::size_t init(std::size_t threads);

// Number of threads that run pool tasks concurrently.
std::size_t num_threads();

namespace detail {
// The arena for new parallel work started on this thread: the pool's, or the
// limited arena of an enclosing run_limited.
tbb::task_arena& arena();
}

// Runs f with at most `concurrency` threads (at least 1) serving the pool
// helpers that it calls, directly or nested. Meant for measurements (one
// thread against the whole pool); library code never limits the pool.
// Exceptions thrown by f reach the caller.
void run_limited(std::size_t concurrency, const std::function<void()>& f);

// Runs f inside the pool, so that nested parallel helpers use its workers.
template <class F>
decltype(auto) run(F&& f) {
    return detail::arena().execute(std::forward<F>(f));
}

// body(begin, end) for consecutive ranges of `chunk` indices covering [0, n).
// One range runs on the calling thread without touching the pool.
template <class F>
void for_each_chunk(std::size_t n, std::size_t chunk, F&& body) {
    if (n == 0) return;
    chunk = std::max<std::size_t>(chunk, 1);
    const std::size_t tasks = (n + chunk - 1) / chunk;
    if (tasks == 1) {
        body(std::size_t{0}, n);
        return;
    }
    detail::arena().execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, tasks, 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t t = r.begin(); t != r.end(); ++t) {
                    body(t * chunk, std::min(n, (t + 1) * chunk));
                }
            },
            tbb::simple_partitioner());
    });
}

// body(i) for every i in [0, n); the pool chooses the grouping.
template <class F>
void for_each_index(std::size_t n, F&& body) {
    if (n == 0) return;
    if (n == 1) {
        body(std::size_t{0});
        return;
    }
    detail::arena().execute([&] {
        tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) { body(i); });
    });
}

// [f(0), f(1), ..., f(n - 1)], computed in parallel, in index order.
template <class F>
auto map(std::size_t n, F&& f) {
    using R = std::decay_t<std::invoke_result_t<F&, std::size_t>>;
    std::vector<std::optional<R>> slots(n);
    for_each_index(n, [&](std::size_t i) { slots[i].emplace(f(i)); });
    std::vector<R> out;
    out.reserve(n);
    for (auto& s : slots) out.push_back(std::move(*s));
    return out;
}

// Runs f and g in parallel and returns both results.
template <class F, class G>
auto join(F&& f, G&& g) {
    using A = std::invoke_result_t<F&>;
    using B = std::invoke_result_t<G&>;
    if constexpr (std::is_void_v<A> && std::is_void_v<B>) {
        detail::arena().execute([&] { tbb::parallel_invoke([&] { f(); }, [&] { g(); }); });
    } else {
        std::optional<A> a;
        std::optional<B> b;
        detail::arena().execute([&] {
            tbb::parallel_invoke([&] { a.emplace(f()); }, [&] { b.emplace(g()); });
        });
        return std::pair<A, B>(std::move(*a), std::move(*b));
    }
}

// Fire-and-forget: runs task on the pool later (for example to free a large
// buffer after a call has returned). Exceptions are logged and dropped.
void spawn(std::function<void()> task);

}  // namespace platform::pool
