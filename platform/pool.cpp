#include "platform/pool.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include "platform/log.hpp"

namespace platform::pool {
namespace {

// Fire-and-forget tasks not yet finished, including the destruction of what
// they captured. A task can still be queued or running when the process
// exits (a proof's commitments are freed that way right after it returns);
// the pool waits for such tasks before it is torn down, so that what they own
// is released instead of being left behind. The wait is bounded: exit never
// hangs on a task that cannot finish.
std::atomic<std::size_t> g_spawned{0};

void wait_for_spawned_tasks() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_spawned.load() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The queued form of a spawned task. oneTBB calls it through a const
// reference; the function is moved out before it runs, so that what it
// captured is destroyed before the task counts as finished.
struct SpawnedTask {
    mutable std::function<void()> task;

    void operator()() const {
        {
            std::function<void()> owned;
            owned.swap(task);
            try {
                owned();
            } catch (const std::exception& e) {
                log::logger("platform::pool")->error("background task failed: {}", e.what());
            } catch (...) {
                log::logger("platform::pool")->error("background task failed");
            }
        }
        g_spawned.fetch_sub(1);
    }
};

struct State {
    std::unique_ptr<tbb::global_control> control;
    std::unique_ptr<tbb::task_arena> arena;
    std::size_t threads = 0;

    ~State() {
        if (arena) wait_for_spawned_tasks();
    }
};

std::once_flag g_once;
State g_state;

// Limited arenas of run_limited, one per concurrency, kept for the life of
// the process so that no thread can hold a pointer to a destroyed one.
// t_limited is the arena that pool helpers called on this thread must use.
thread_local tbb::task_arena* t_limited = nullptr;

// Worker threads that join a limited arena route their nested helper calls
// back into it; the observer tells them on entry and on exit.
class LimitedObserver : public tbb::task_scheduler_observer {
public:
    explicit LimitedObserver(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena), arena_(arena) {
        observe(true);
    }
    ~LimitedObserver() override { observe(false); }

    void on_scheduler_entry(bool is_worker) override {
        if (is_worker) t_limited = &arena_;
    }
    void on_scheduler_exit(bool is_worker) override {
        if (is_worker) t_limited = nullptr;
    }

private:
    tbb::task_arena& arena_;
};

struct LimitedArena {
    explicit LimitedArena(int concurrency) : arena(concurrency) {}
    tbb::task_arena arena;
    LimitedObserver observer{arena};
};

std::mutex g_limited_mutex;
std::map<std::size_t, std::unique_ptr<LimitedArena>> g_limited;

// oneTBB starts its workers on demand; the pool is meant to be running when
// init returns. One task per thread waits until all of them run at the same
// time, which needs every worker. The wait is bounded: should the scheduler
// hand out fewer threads, start-up goes on after a warning instead of
// hanging.
void start_workers(tbb::task_arena& arena, std::size_t threads) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::atomic<std::size_t> running{0};
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, threads, 1),
            [&](const tbb::blocked_range<std::size_t>&) {
                running.fetch_add(1);
                while (running.load() < threads && Clock::now() < deadline) std::this_thread::yield();
            },
            tbb::simple_partitioner());
    });
    if (running.load() < threads) {
        log::logger("platform::pool")->warn("only {} of {} worker threads started", running.load(), threads);
    }
}

void create(std::size_t threads) {
    const std::size_t hardware = std::max<unsigned>(1, std::thread::hardware_concurrency());
    if (threads == 0) threads = hardware;
    // Allow more workers than processors when asked for explicitly.
    g_state.control = std::make_unique<tbb::global_control>(
        tbb::global_control::max_allowed_parallelism, std::max(threads, hardware));
    g_state.arena = std::make_unique<tbb::task_arena>(static_cast<int>(threads));
    g_state.arena->initialize();
    g_state.threads = threads;
    start_workers(*g_state.arena, threads);
}

}  // namespace

std::size_t init(std::size_t threads) {
    std::call_once(g_once, create, threads);
    return g_state.threads;
}

std::size_t num_threads() { return init(0); }

namespace detail {
tbb::task_arena& arena() {
    init(0);
    return t_limited != nullptr ? *t_limited : *g_state.arena;
}
}  // namespace detail

void run_limited(std::size_t concurrency, const std::function<void()>& f) {
    init(0);
    concurrency = std::max<std::size_t>(concurrency, 1);
    LimitedArena* limited = nullptr;
    {
        std::lock_guard lock(g_limited_mutex);
        auto& slot = g_limited[concurrency];
        if (!slot) slot = std::make_unique<LimitedArena>(static_cast<int>(concurrency));
        limited = slot.get();
    }
    tbb::task_arena* const saved = t_limited;
    t_limited = &limited->arena;
    try {
        limited->arena.execute(f);
    } catch (...) {
        t_limited = saved;
        throw;
    }
    t_limited = saved;
}

void spawn(std::function<void()> task) {
    // Always the pool's own arena: a limited one is only for measurements.
    init(0);
    g_spawned.fetch_add(1);
    g_state.arena->enqueue(SpawnedTask{std::move(task)});
}

}  // namespace platform::pool
