// TimingTree: wall-clock time per nested named scope.
//
// The tree only grows at its deepest open scope (a stack of open scopes
// whose closed siblings are kept). A scope is never less verbose than the
// scopes around it: push raises the level to the largest level on the path.
// print() logs one line per scope, "{indent}{seconds:.4}s to {name}" with
// one "| " per depth, under the log target "trovek::util::timing", each at
// its scope's level (scopes above the logger's level are skipped, their
// children still visited). One thread at a time.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "trovek/util/level.hpp"

namespace trovek::util::timing {

class TimingTree {
public:
    using Clock = std::chrono::steady_clock;

    // Root "root" at level Debug, open.
    TimingTree() : TimingTree("root", Level::Debug) {}
    TimingTree(std::string name, Level level);

    // Opens a child of the deepest open scope. The root must be open, else
    // panic "assertion failed: self.is_open()".
    void push(std::string name, Level level);
    // Closes the deepest open scope (the root when no child is open).
    void pop();
    bool is_open() const { return !exit_.has_value(); }
    void print() const;

    const std::string& name() const { return name_; }
    Level level() const { return level_; }
    const std::vector<TimingTree>& children() const { return children_; }
    // Seconds from entry to exit, or to now while open.
    double seconds() const;

private:
    TimingTree* deepest_open();
    void print_helper(std::size_t depth) const;

    std::string name_;
    Level level_;
    Clock::time_point enter_;
    std::optional<Clock::time_point> exit_;
    std::vector<TimingTree> children_;
};

}  // namespace trovek::util::timing
