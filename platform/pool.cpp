#include "platform/pool.hpp"

#include <memory>
#include <mutex>
#include <thread>

#include <oneapi/tbb/global_control.h>

#include "platform/log.hpp"

namespace platform::pool {
namespace {

struct State {
    std::unique_ptr<tbb::global_control> control;
    std::unique_ptr<tbb::task_arena> arena;
    std::size_t threads = 0;
};

std::once_flag g_once;
State g_state;

void create(std::size_t threads) {
    const std::size_t hardware = std::max<unsigned>(1, std::thread::hardware_concurrency());
    if (threads == 0) threads = hardware;
    // Allow more workers than processors when asked for explicitly.
    g_state.control = std::make_unique<tbb::global_control>(
        tbb::global_control::max_allowed_parallelism, std::max(threads, hardware));
    g_state.arena = std::make_unique<tbb::task_arena>(static_cast<int>(threads));
    g_state.arena->initialize();
    // Make sure the workers are up before the first real task.
    g_state.arena->execute([] {});
    g_state.threads = threads;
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
    return *g_state.arena;
}
}  // namespace detail

void spawn(std::function<void()> task) {
    detail::arena().enqueue([task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            log::logger("platform::pool")->error("background task failed: {}", e.what());
        } catch (...) {
            log::logger("platform::pool")->error("background task failed");
        }
    });
}

}  // namespace platform::pool
