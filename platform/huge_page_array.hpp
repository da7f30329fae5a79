// An uninitialised array in one allocation, advised for transparent huge
// pages when it spans at least one: the prover's large matrices (LDE columns,
// Merkle leaf rows) would otherwise cost one page fault per fresh 4 KiB page,
// and faults serialise across threads. Elements are created by their first
// writes, so T must be trivially copyable and trivially destructible.
//
// Not copyable; moving hands over the allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/panic.hpp"

namespace platform {

namespace detail {
// At least `bytes` bytes (and at least one byte); 2 MiB-aligned and advised for
// huge pages from one huge page up. Throws std::bad_alloc.
void* allocate_huge_page_advised(std::size_t bytes);
// Frees what allocate_huge_page_advised(bytes) returned (null is ignored).
void free_huge_page_advised(void* p, std::size_t bytes);
}  // namespace detail

template <class T>
class HugePageArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    HugePageArray() = default;
    // Panics when count * sizeof(T) overflows.
    explicit HugePageArray(std::size_t count) : size_(count) {
        if (count > SIZE_MAX / sizeof(T)) panic("buffer size overflows");
        data_ = static_cast<T*>(detail::allocate_huge_page_advised(count * sizeof(T)));
    }
    ~HugePageArray() { detail::free_huge_page_advised(data_, size_ * sizeof(T)); }

    HugePageArray(HugePageArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    HugePageArray& operator=(HugePageArray&& other) noexcept {
        HugePageArray taken(std::move(other));  // frees this array's old buffer on return
        std::swap(data_, taken.data_);
        std::swap(size_, taken.size_);
        return *this;
    }

    std::size_t size() const { return size_; }
    T* data() { return data_; }
    const T* data() const { return data_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
