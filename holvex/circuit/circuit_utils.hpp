// Stand-in for the recursion circuit cache until the recursion circuits land:
// the shape the proof API codes against, with no circuits in it.
#pragma once

#include <cstddef>

namespace holvex::circuit::circuit_utils {

class CircuitCache {
public:
    void clear() {}
    std::size_t size() const { return 0; }
};

}  // namespace holvex::circuit::circuit_utils
