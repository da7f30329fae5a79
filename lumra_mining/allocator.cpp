// The module's replacement of the global operator new and delete: every C++
// allocation made by code inside the module goes to the module's private
// jemalloc (je_ prefix). exports.map keeps the definitions local to the
// module, so code outside the module (the interpreter, other extension
// modules, shared libraries) keeps its own allocator.
//
// Invariant this relies on: memory is freed by the allocator domain that
// allocated it. The module links libstdc++ statically and carries the bodies
// of fmt and spdlog (see CMakeLists.txt), so no shared library hands the
// module memory that it frees here, or frees memory allocated here.
#include <cstddef>
#include <new>

#include <jemalloc/jemalloc.h>

namespace {

// jemalloc's mallocx and sdallocx require a non-zero size; a zero-size request
// gets the smallest allocation, as malloc(0) does.
inline std::size_t nonzero(std::size_t size) { return size == 0 ? 1 : size; }

inline int align_flags(std::align_val_t alignment) {
    return MALLOCX_ALIGN(static_cast<std::size_t>(alignment));
}

// The standard behaviour of a throwing operator new: call the new-handler
// until the allocation succeeds, throw std::bad_alloc when there is none.
template <class Allocate>
void* allocate_or_throw(Allocate allocate) {
    for (;;) {
        if (void* p = allocate()) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

template <class Allocate>
void* allocate_or_null(Allocate allocate) noexcept {
    try {
        return allocate_or_throw(allocate);
    } catch (...) {
        return nullptr;
    }
}

void* plain(std::size_t size) {
    return allocate_or_throw([&] { return je_mallocx(nonzero(size), 0); });
}

void* aligned(std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw([&] { return je_mallocx(nonzero(size), align_flags(alignment)); });
}

void release(void* p) noexcept {
    if (p != nullptr) je_dallocx(p, 0);
}

void release_sized(void* p, std::size_t size) noexcept {
    if (p != nullptr) je_sdallocx(p, nonzero(size), 0);
}

void release_aligned(void* p, std::align_val_t alignment) noexcept {
    if (p != nullptr) je_dallocx(p, align_flags(alignment));
}

void release_sized_aligned(void* p, std::size_t size, std::align_val_t alignment) noexcept {
    if (p != nullptr) je_sdallocx(p, nonzero(size), align_flags(alignment));
}

}  // namespace

// Replacement functions must keep the declarations of <new>; they are made
// local to the module by exports.map, not by a visibility attribute.
void* operator new(std::size_t size) { return plain(size); }
void* operator new[](std::size_t size) { return plain(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null([&] { return je_mallocx(nonzero(size), 0); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate_or_null([&] { return je_mallocx(nonzero(size), 0); });
}
void* operator new(std::size_t size, std::align_val_t alignment) { return aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null([&] { return je_mallocx(nonzero(size), align_flags(alignment)); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null([&] { return je_mallocx(nonzero(size), align_flags(alignment)); });
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::size_t size) noexcept { release_sized(p, size); }
void operator delete[](void* p, std::size_t size) noexcept { release_sized(p, size); }
void operator delete(void* p, std::align_val_t alignment) noexcept { release_aligned(p, alignment); }
void operator delete[](void* p, std::align_val_t alignment) noexcept { release_aligned(p, alignment); }
void operator delete(void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release_aligned(p, alignment);
}
void operator delete[](void* p, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release_aligned(p, alignment);
}
void operator delete(void* p, std::size_t size, std::align_val_t alignment) noexcept {
    release_sized_aligned(p, size, alignment);
}
void operator delete[](void* p, std::size_t size, std::align_val_t alignment) noexcept {
    release_sized_aligned(p, size, alignment);
}
