// Memory for the per-sample tables: a long file's index runs to megabytes per column, written
// once in full right after it is sized and kept for as long as the file is open.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace trellan {

// Blocks of at least this size are mapped on their own, aligned and with the advice to back
// them with huge pages: filling a fresh table then costs a handful of page faults instead of
// one per 4 KiB, which otherwise outweighs the work of filling it.
constexpr size_t kLargeTableBytes = size_t(2) << 20;

void* allocateTable(size_t bytes);
void releaseTable(void* block, size_t bytes) noexcept;

// A vector allocator for such tables: large blocks come from allocateTable(), and resize()
// leaves new elements uninitialised, since every row is written right afterwards.
template <typename T>
struct TableAllocator {
    using value_type = T;

    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocateTable(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { releaseTable(p, n * sizeof(T)); }

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const TableAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const TableAllocator<U>&) const noexcept {
        return false;
    }
};

template <typename T>
using Column = std::vector<T, TableAllocator<T>>;

}  // namespace trellan
