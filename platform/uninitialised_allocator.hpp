// An allocator that leaves value-initialised elements uninitialised, for
// large buffers whose every element is written before it is read: it skips a
// serial zeroing pass, and the first write (and so the page fault) of each
// part happens on the task that computes it.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform {

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(p)) U;
        } else {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    }
};

// A vector whose resize and sized constructor leave the new elements uninitialised.
template <class T>
using UninitialisedVector = std::vector<T, UninitialisedAllocator<T>>;

}  // namespace platform
