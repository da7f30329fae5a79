#include "platform/huge_page_array.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace platform::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Sizes from one huge page up are rounded up to whole huge pages and aligned
// to one, so that the advice covers every page of the buffer.
std::size_t rounded_size(std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    if (bytes < kHugePage) return bytes;
    if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

// Through the global operator new, so that a program (or module) that
// replaces it also serves and reuses these buffers.
void* allocate_huge_page_advised(std::size_t bytes) {
    const std::size_t size = rounded_size(bytes);
    if (size < kHugePage) return ::operator new(size);
    void* p = ::operator new(size, std::align_val_t{kHugePage});
    (void)::madvise(p, size, MADV_HUGEPAGE);  // a hint; failure only costs speed
    return p;
}

void free_huge_page_advised(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    if (rounded_size(bytes) < kHugePage) {
        ::operator delete(p);
    } else {
        ::operator delete(p, std::align_val_t{kHugePage});
    }
}

}  // namespace platform::detail
