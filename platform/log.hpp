// Logging facade: one spdlog logger per module path ("holvex::api::sanity_checks").
//
// The level of each logger comes from a filter read from the environment once
// (init_from_env): a comma-separated list of directives, each either a level
// ("info") that applies to every target, or "<module path>=<level>", which
// applies to that path and everything below it; the longest matching path
// wins. Levels: off, error, warn, info, debug, trace. Without a filter only
// errors are printed. Output goes to stderr; the style variable chooses
// colours: "auto" (default, when stderr is a terminal), "always" or "never".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace platform::log {

inline constexpr const char* kFilterVariable = "LUMRA_LOG";
inline constexpr const char* kStyleVariable = "LUMRA_LOG_STYLE";

// Reads the filter and style variables. Only the first call has an effect;
// it returns false when the configuration was already installed.
bool init_from_env();

// Installs an explicit configuration (tests). Existing loggers are updated.
void configure(std::string_view filter, std::string_view style);

// The logger for a module path, created on first use. Thread-safe.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// The level that the current filter gives to a target.
spdlog::level::level_enum level_for(std::string_view target);

}  // namespace platform::log
