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
// Gives the pages of a block of `bytes` from allocateTable() back to the system from `used` bytes
// on, keeping their addresses: they read as zeros if touched again. A block below
// kLargeTableBytes is left as it is.
void releaseTableTail(void* block, size_t used, size_t bytes) noexcept;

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

// Gives back the memory of a column's rows past its size, once a table is cut and keeps that
// size: a large block's pages past them go back to the system where they lie, a small block is
// copied to fit. A column holding every row it was given costs nothing here.
template <typename T>
void releaseUnusedRows(Column<T>& column) {
    const size_t held = column.capacity() * sizeof(T);
    if (held < kLargeTableBytes) {
        column.shrink_to_fit();
    } else {
        releaseTableTail(column.data(), column.size() * sizeof(T), held);
    }
}

}  // namespace trellan
