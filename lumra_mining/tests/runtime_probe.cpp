// A library built with the extension module's private runtime (see
// CMakeLists.txt), exercising what that runtime must get right: panics thrown
// inside worker-pool tasks, carried through oneTBB and rethrown to the caller,
// with formatted messages and containers allocated and freed on both sides.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/log.hpp"
#include "platform/panic.hpp"
#include "platform/pool.hpp"

// Runs `rounds` parallel loops in which some tasks panic; returns how many
// loops ended in a caught platform::Panic, and copies the last message.
extern "C" __attribute__((visibility("default"))) int lumra_runtime_probe(int rounds, char* message, std::size_t capacity) {
    platform::pool::init(6);
    platform::log::logger("lumra_mining::probe")->debug("probe with {} rounds", rounds);
    int caught = 0;
    std::string last;
    for (int round = 0; round < rounds; ++round) {
        try {
            const auto lengths = platform::pool::map(256, [&](std::size_t i) {
                std::vector<std::string> parts;
                for (std::size_t j = 0; j < i % 17; ++j) parts.push_back(fmt::format("part {} of {}", j, i));
                if (i % 37 == 5) platform::panicf("task {} failed: {}", i, std::string(200, 'x'));
                return parts.size();
            });
            (void)lengths;
        } catch (const platform::Panic& e) {
            ++caught;
            last = e.message();
        }
    }
    std::strncpy(message, last.c_str(), capacity - 1);
    message[capacity - 1] = '\0';
    return caught;
}
