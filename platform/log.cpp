/*
 * Gives each named target its own spdlog logger writing to stderr, with levels chosen from a
 * comma-separated filter and a colour style. One process-wide State, guarded by its mutex, holds
 * the parsed directives, the colour mode and every logger created so far. init_from_env reads the
 * two environment variables once, configure applies given text at any time, and both rebuild the
 * sink and level of already created loggers in place. logger() creates a logger on first request
 * for a target and then returns the same object; a target's level comes from the longest directive
 * whose target is a whole-segment prefix of it, and defaults to err.
 */
#include "platform/log.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace platform::log {
namespace {

struct Directive {
    std::string target;  // empty: applies to every target
    spdlog::level::level_enum level;
};

// Shared by every function below and touched only with mutex held; loggers maps each target name
// to the single logger handed out for it.
struct State {
    std::mutex mutex;
    bool configured_from_env = false;
    std::vector<Directive> directives;
    spdlog::color_mode colors = spdlog::color_mode::automatic;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

State& state() {
    static State s;
    return s;
}

// Strips spaces and tabs only: " info\t" becomes "info", and an all-blank text becomes empty.
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Matches case-insensitively by lowering the input only; the table names are lower case, so "WARN"
// gives warn, while "warning" matches nothing.
bool parse_level(std::string_view text, spdlog::level::level_enum& out) {
    static const std::pair<std::string_view, spdlog::level::level_enum> kLevels[] = {
        {"off", spdlog::level::off},     {"error", spdlog::level::err},
        {"warn", spdlog::level::warn},   {"info", spdlog::level::info},
        {"debug", spdlog::level::debug}, {"trace", spdlog::level::trace},
    };
    for (const auto& [name, level] : kLevels) {
        if (text.size() == name.size() &&
            std::equal(text.begin(), text.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == b; })) {
            out = level;
            return true;
        }
    }
    return false;
}

// Unknown levels and empty directives are skipped, as a filter from the
// environment must never stop the program.
std::vector<Directive> parse_filter(std::string_view filter) {
    std::vector<Directive> out;
    while (!filter.empty()) {
        const auto comma = filter.find(',');
        const std::string item = trim(filter.substr(0, comma));
        // After the last item the rest becomes empty and the loop ends; an empty item from ",," or
        // a trailing comma is skipped.
        filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
        if (item.empty()) continue;
        spdlog::level::level_enum level;
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            if (parse_level(item, level)) {
                out.push_back({"", level});
            } else {
                // For example, "info, holvex=debug,net,x=loud" gives {"", info}, {holvex, debug}
                // and {net, trace}; x=loud is dropped for its unknown level.
                out.push_back({item, spdlog::level::trace});  // bare path: everything
            }
        } else if (parse_level(trim(std::string_view(item).substr(eq + 1)), level)) {
            out.push_back({trim(std::string_view(item).substr(0, eq)), level});
        }
    }
    return out;
}

// A prefix matches whole path segments only: "holvex" matches "holvex" and "holvex::prove" but not
// "holvexa".
bool matches(std::string_view target, std::string_view prefix) {
    if (prefix.empty()) return true;
    if (target.substr(0, prefix.size()) != prefix) return false;
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

spdlog::level::level_enum level_locked(const State& s, std::string_view target) {
    spdlog::level::level_enum level = spdlog::level::err;
    std::size_t best = 0;
    bool found = false;
    for (const auto& d : s.directives) {
        // The longest matching target wins and, through >=, a later directive of equal length
        // overrides an earlier one. With {"", info} and {holvex, debug}, "holvex::prove" gets
        // debug and "net" gets info; with no match the level stays err.
        if (matches(target, d.target) && (!found || d.target.size() >= best)) {
            level = d.level;
            best = d.target.size();
            found = true;
        }
    }
    return level;
}

spdlog::color_mode parse_style(std::string_view style) {
    const std::string s = trim(style);
    if (s == "always") return spdlog::color_mode::always;
    if (s == "never") return spdlog::color_mode::never;
    // Any other text, including empty, falls back to automatic colour detection.
    return spdlog::color_mode::automatic;
}

std::shared_ptr<spdlog::sinks::sink> make_sink(const State& s) {
    // A new sink per call, so each logger holds its own stderr sink carrying the colour mode
    // current when it was made.
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(s.colors);
    sink->set_pattern("[%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n] %v");
    return sink;
}

std::shared_ptr<spdlog::logger> make_logger(const State& s, std::string_view target) {
    auto lg = std::make_shared<spdlog::logger>(std::string(target), make_sink(s));
    lg->set_level(level_locked(s, target));
    return lg;
}

void install_locked(State& s, std::string_view filter, std::string_view style) {
    s.directives = parse_filter(filter);
    s.colors = parse_style(style);
    // Loggers already handed out keep their identity: update them in place.
    // Configuration happens at start-up, before loggers are used concurrently.
    for (auto& [name, lg] : s.loggers) {
        // Replacing the sink is how a changed colour mode reaches loggers created earlier.
        lg->sinks().assign(1, make_sink(s));
        lg->set_level(level_locked(s, name));
    }
}

}  // namespace

bool init_from_env() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Only the first call reads the environment; configure() does not set this flag, so a first
    // init_from_env after configure replaces its settings.
    if (s.configured_from_env) return false;
    s.configured_from_env = true;
    const char* filter = std::getenv(kFilterVariable);
    const char* style = std::getenv(kStyleVariable);
    // Absent variables count as empty text: no directives, so every target logs at err, with
    // automatic colours.
    install_locked(s, filter ? filter : "", style ? style : "");
    return true;
}

void configure(std::string_view filter, std::string_view style) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    install_locked(s, filter, style);
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The transparent std::less<> lets the string_view look up the map without building a string.
    auto it = s.loggers.find(target);
    if (it == s.loggers.end()) {
        it = s.loggers.emplace(std::string(target), make_logger(s, target)).first;
    }
    // Every call with the same target returns the same shared logger object.
    return it->second;
}

spdlog::level::level_enum level_for(std::string_view target) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Computed from the current directives, not read from any logger's stored level.
    return level_locked(s, target);
}

}  // namespace platform::log
