// ContextTree: the circuit builder's nested named scopes, recording the gate
// count when each scope was opened and closed. Grows like TimingTree (only
// at the deepest open scope; a scope is never less verbose than its
// enclosing scopes). One thread at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "trovek/util/level.hpp"

namespace trovek::util::context_tree {

class ContextTree {
public:
    // Root "root" at level Debug, entered at gate count 0, open.
    ContextTree() : ContextTree("root", Level::Debug, 0) {}

    // Both require an open root, else panic "assertion failed: self.is_open()".
    void push(std::string name, Level level, std::size_t current_gate_count);
    void pop(std::size_t current_gate_count);
    bool is_open() const { return !exit_gate_count_.has_value(); }

    // Names of the open scopes from the root down, joined with " > "; empty
    // when the root is closed.
    std::string open_stack() const;

    const std::string& name() const { return name_; }
    Level level() const { return level_; }
    std::size_t enter_gate_count() const { return enter_gate_count_; }
    std::optional<std::size_t> exit_gate_count() const { return exit_gate_count_; }
    const std::vector<ContextTree>& children() const { return children_; }

private:
    ContextTree(std::string name, Level level, std::size_t gate_count)
        : name_(std::move(name)), level_(level), enter_gate_count_(gate_count) {}

    std::string name_;
    Level level_;
    std::size_t enter_gate_count_;
    std::optional<std::size_t> exit_gate_count_;
    std::vector<ContextTree> children_;
};

}  // namespace trovek::util::context_tree
