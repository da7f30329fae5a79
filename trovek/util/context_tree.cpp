/*
 * Keeps a tree of named scopes in which only the last child of a node can be open, so the open
 * scopes form one path from the root. Both push and pop walk that path to its deepest open node.
 */
#include "trovek/util/context_tree.hpp"

#include <algorithm>

#include "platform/panic.hpp"

namespace trovek::util::context_tree {

void ContextTree::push(std::string name, Level level, std::size_t current_gate_count) {
    if (!is_open()) platform::panic("assertion failed: self.is_open()");
    ContextTree* node = this;
    // The new scope takes the largest level on the path, so it is never less verbose than any
    // scope enclosing it.
    Level effective = std::max(level, node->level_);
    while (!node->children_.empty() && node->children_.back().is_open()) {
        node = &node->children_.back();
        effective = std::max(effective, node->level_);
    }
    node->children_.push_back(ContextTree(std::move(name), effective, current_gate_count));
}

void ContextTree::pop(std::size_t current_gate_count) {
    if (!is_open()) platform::panic("assertion failed: self.is_open()");
    ContextTree* node = this;
    while (!node->children_.empty() && node->children_.back().is_open()) node = &node->children_.back();
    // Closes the deepest open scope. With no open children that is the root itself, and after that
    // push and pop panic.
    node->exit_gate_count_ = current_gate_count;
}

std::string ContextTree::open_stack() const {
    if (!is_open()) return "";
    std::string out = name_;
    const ContextTree* node = this;
    while (!node->children_.empty() && node->children_.back().is_open()) {
        node = &node->children_.back();
        out += " > " + node->name_;
    }
    return out;
}

}  // namespace trovek::util::context_tree
