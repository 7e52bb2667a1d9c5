#pragma once
// Counts the allocations of the global operator new while `counting` is
// set (every thread). It replaces the program's operator new and delete:
// include it from exactly one file of a test program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocationcount {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

// Every form of the global operator new goes through these two.
inline void* counted(std::size_t size, std::size_t alignment) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
inline void* countedOrThrow(std::size_t size, std::size_t alignment) {
    if (void* p = counted(size, alignment)) return p;
    throw std::bad_alloc();
}
}  // namespace allocationcount

void* operator new(std::size_t size) { return allocationcount::countedOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocationcount::countedOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocationcount::counted(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocationcount::counted(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocationcount::countedOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocationcount::countedOrThrow(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
