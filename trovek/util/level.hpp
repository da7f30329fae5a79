// Diagnostic levels of the timing and context trees: the logging facade's
// levels with their usual order (a larger number is more verbose).
#pragma once

#include <spdlog/common.h>

namespace trovek::util {

enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline spdlog::level::level_enum to_spdlog(Level l) {
    switch (l) {
        case Level::Error: return spdlog::level::err;
        case Level::Warn: return spdlog::level::warn;
        case Level::Info: return spdlog::level::info;
        case Level::Debug: return spdlog::level::debug;
        case Level::Trace: return spdlog::level::trace;
    }
    return spdlog::level::trace;
}

}  // namespace trovek::util
