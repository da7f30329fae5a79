// Timing and context trees: growth at the deepest open scope, level rules,
// closed-root failures, open stacks and the printed lines.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "platform/log.hpp"
#include "platform/panic.hpp"
#include "trovek/util/context_tree.hpp"
#include "trovek/util/timing.hpp"

namespace {

using trovek::util::Level;
using trovek::util::context_tree::ContextTree;
using trovek::util::timing::TimingTree;

TEST(TimingTreeTest, PopOnFreshTreeClosesRoot) {
    TimingTree t;
    EXPECT_EQ(t.name(), "root");
    EXPECT_EQ(t.level(), Level::Debug);
    // With no child open, pop closes the root itself.
    t.pop();
    EXPECT_FALSE(t.is_open());
    try {
        t.push("x", Level::Info);
        FAIL();
    } catch (const platform::Panic& e) {
        // Once the root is closed, push panics with this exact message, and pop panics too.
        EXPECT_STREQ(e.what(), "assertion failed: self.is_open()");
    }
    EXPECT_THROW(t.pop(), platform::Panic);
}

TEST(TimingTreeTest, LevelsAndNesting) {
    TimingTree t;  // Debug root
    // a is asked for at Info but opens under the Debug root, so the max raises it to Debug.
    t.push("a", Level::Info);
    t.push("b", Level::Debug);
    // Popping closes b, so c becomes a second child of a rather than a child of b.
    t.pop();
    t.push("c", Level::Info);
    ASSERT_EQ(t.children().size(), 1u);
    const auto& a = t.children()[0];
    EXPECT_EQ(a.level(), Level::Debug);
    ASSERT_EQ(a.children().size(), 2u);
    EXPECT_EQ(a.children()[0].name(), "b");
    EXPECT_FALSE(a.children()[0].is_open());
    EXPECT_EQ(a.children()[1].name(), "c");
    // c is raised to Debug too, because its path passes through a.
    EXPECT_EQ(a.children()[1].level(), Level::Debug);
    EXPECT_TRUE(a.children()[1].is_open());
}

TEST(TimingTreeTest, PrintsIndentedLinesByLevel) {
    std::ostringstream os;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(os);
    sink->set_pattern("%l|%v");
    // The timing target is enabled down to Debug, so Trace scopes are not logged.
    platform::log::configure("trovek::util::timing=debug", "never");
    auto logger = platform::log::logger("trovek::util::timing");
    logger->sinks().push_back(sink);

    TimingTree t("root", Level::Info);
    t.push("compute", Level::Info);
    t.push("fft", Level::Trace);   // above the logger's level: skipped
    t.push("inner", Level::Info);  // raised to Trace as well
    // These pops close inner and fft; commit then opens under compute, and the last pop closes
    // compute.
    t.pop();
    t.pop();
    t.push("commit", Level::Debug);
    t.pop();
    t.pop();
    // The root is still open: measured up to now.
    t.print();
    logger->sinks().pop_back();

    const std::string out = os.str();
    EXPECT_NE(out.find("info|"), std::string::npos);
    EXPECT_NE(out.find("s to root\n"), std::string::npos);
    // Depth 1 adds one "| ", so compute's line starts "info|| ".
    EXPECT_NE(out.find("info|| "), std::string::npos);
    EXPECT_NE(out.find("s to compute\n"), std::string::npos);
    // commit is at depth 2 and Debug, giving two "| " after "debug|".
    EXPECT_NE(out.find("debug|| | "), std::string::npos);
    EXPECT_NE(out.find("s to commit\n"), std::string::npos);
    // fft and inner are Trace, so neither line appears, though their nodes exist in the tree.
    EXPECT_EQ(out.find("fft"), std::string::npos);
    EXPECT_EQ(out.find("inner"), std::string::npos);
    // Four decimals.
    const auto pos = out.find("s to root");
    ASSERT_NE(pos, std::string::npos);
    // The seconds start after the last '|' before "s to root".
    const auto line_start = out.rfind('|', pos) + 1;
    const std::string secs = out.substr(line_start, pos - line_start);
    // A point followed by four digits leaves five characters from the point to the end.
    EXPECT_EQ(secs.size() - secs.find('.'), 5u) << out;
    // Configures logging again with an empty filter so later tests do not see the debug setting.
    platform::log::configure("", "never");
}

TEST(ContextTreeTest, OpenStackAndGateCounts) {
    ContextTree c;
    EXPECT_EQ(c.open_stack(), "root");
    // ContextTree push and pop take a gate count, kept as the scope's enter and exit counts.
    c.push("verify", Level::Info, 10);
    c.push("fri", Level::Debug, 20);
    EXPECT_EQ(c.open_stack(), "root > verify > fri");
    c.pop(30);
    c.pop(40);
    EXPECT_EQ(c.open_stack(), "root");
    const auto& verify = c.children().at(0);
    // verify is pushed at Info yet reads Debug.
    EXPECT_EQ(verify.level(), Level::Debug);
    EXPECT_EQ(verify.enter_gate_count(), 10u);
    EXPECT_EQ(verify.exit_gate_count(), 40u);
    // fri was closed at 30 and verify at 40, in the order of the pops.
    EXPECT_EQ(verify.children().at(0).exit_gate_count(), 30u);
    c.pop(50);
    // Closing the root leaves an empty open stack, and push then panics.
    EXPECT_EQ(c.open_stack(), "");
    EXPECT_THROW(c.push("x", Level::Info, 0), platform::Panic);
}

}  // namespace
