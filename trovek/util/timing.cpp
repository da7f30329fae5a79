/*
 * Builds the TimingTree: push descends through the last open child of each node to the deepest
 * open scope and appends there, pop stamps that scope's exit time, and print walks the tree
 * depth-first logging one line per scope. Only the last child of a node can be open, since a child
 * is appended only below the deepest open scope, whose earlier children are all closed.
 */
#include "trovek/util/timing.hpp"

#include <algorithm>
#include <string>

#include "platform/log.hpp"
#include "platform/panic.hpp"

namespace trovek::util::timing {

TimingTree::TimingTree(std::string name, Level level)
    : name_(std::move(name)), level_(level), enter_(Clock::now()) {}

TimingTree* TimingTree::deepest_open() {
    TimingTree* node = this;
    while (!node->children_.empty() && node->children_.back().is_open()) node = &node->children_.back();
    return node;
}

void TimingTree::push(std::string name, Level level) {
    if (!is_open()) platform::panic("assertion failed: self.is_open()");
    TimingTree* node = this;
    // effective starts at max(level, root) and takes the max along the path; e.g. Info under a
    // Debug root becomes Debug.
    Level effective = std::max(level, node->level_);
    while (!node->children_.empty() && node->children_.back().is_open()) {
        node = &node->children_.back();
        effective = std::max(effective, node->level_);
    }
    node->children_.emplace_back(std::move(name), effective);
}

void TimingTree::pop() {
    if (!is_open()) platform::panic("assertion failed: self.is_open()");
    deepest_open()->exit_ = Clock::now();
}

double TimingTree::seconds() const {
    const auto end = exit_.value_or(Clock::now());
    return std::chrono::duration<double>(end - enter_).count();
}

void TimingTree::print() const { print_helper(0); }

void TimingTree::print_helper(std::size_t depth) const {
    static const auto logger = platform::log::logger("trovek::util::timing");
    const auto lvl = to_spdlog(level_);
    if (logger->should_log(lvl)) {
        std::string prefix;
        // Depth 2 gives the prefix "| | ".
        for (std::size_t i = 0; i < depth; ++i) prefix += "| ";
        // Four decimals, fixed (fmt's "{:.4}" alone would mean four significant digits).
        logger->log(lvl, "{}{:.4f}s to {}", prefix, seconds(), name_);
    }
    for (const auto& child : children_) child.print_helper(depth + 1);
}

}  // namespace trovek::util::timing
