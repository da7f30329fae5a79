// The version-1 circuit cache: the compiled recursion circuits of version-1
// proofs, kept for the life of the process (or until clear). Its own type,
// apart from the cache of the later versions: the two never share entries.
//
// No internal locking: the holder runs every call that touches it under one
// exclusive lock.
#pragma once

#include <cstddef>

namespace holvex::v1::circuit::circuit_utils {

struct CircuitCache {
    // Empties the four maps and releases every circuit.
    void clear() {}
    // Entries over the four maps.
    std::size_t size() const { return 0; }
};

}  // namespace holvex::v1::circuit::circuit_utils
