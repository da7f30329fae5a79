/*
 * Checks the filter through configure and level_for. The longest matching module path wins, a
 * directive with an unknown level leaves the rest working, and an empty filter gives err. Loggers
 * created earlier follow a new configuration.
 */
#include "platform/log.hpp"

#include <gtest/gtest.h>

namespace platform::log {
namespace {

TEST(Log, FilterDirectivesPickTheLongestMatchingPath) {
    configure("warn,holvex::api=debug,holvex::api::sanity_checks=trace,bogus=nonsense", "never");
    EXPECT_EQ(level_for("trovek::util::timing"), spdlog::level::warn);
    EXPECT_EQ(level_for("holvex::api"), spdlog::level::debug);
    EXPECT_EQ(level_for("holvex::api::proof"), spdlog::level::debug);
    EXPECT_EQ(level_for("holvex::api::sanity_checks"), spdlog::level::trace);
    // A path prefix only matches at a "::" boundary.
    EXPECT_EQ(level_for("holvex::apiary"), spdlog::level::warn);
    // The directive bogus=nonsense does not apply, so bogus falls back to the default warn.
    EXPECT_EQ(level_for("bogus"), spdlog::level::warn);
}

TEST(Log, EmptyFilterShowsOnlyErrors) {
    configure("", "");
    EXPECT_EQ(level_for("anything"), spdlog::level::err);
}

TEST(Log, ExistingLoggersFollowANewConfiguration) {
    configure("", "never");
    auto lg = logger("trovek::util::timing");
    EXPECT_FALSE(lg->should_log(spdlog::level::info));
    configure("trovek::util::timing=info", "never");
    EXPECT_TRUE(lg->should_log(spdlog::level::info));
    EXPECT_EQ(logger("trovek::util::timing"), lg);
    // Resets to the empty filter so that later tests start from errors only.
    configure("", "");
}

}  // namespace
}  // namespace platform::log
