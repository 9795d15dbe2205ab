#include "trellan/src/table_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace trellan {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

size_t mappedBytes(size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}
}  // namespace

void* allocateTable(size_t bytes) {
    if (bytes < kLargeTableBytes) {
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    // Map a huge page more than needed and cut both ends so that the block starts on a huge
    // page boundary; the kernel can only back aligned 2 MiB ranges with one huge page.
    const size_t size = mappedBytes(bytes);
    if (size > SIZE_MAX - kHugePage) throw std::bad_alloc();
    void* raw =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = start + size + kHugePage - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);  // advice only: without huge pages it still works
    return block;
}

void releaseTable(void* block, size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes < kLargeTableBytes) {
        std::free(block);
        return;
    }
    munmap(block, mappedBytes(bytes));
}

void releaseTableTail(void* block, size_t used, size_t bytes) noexcept {
    if (block == nullptr || bytes < kLargeTableBytes) return;
    const size_t from = mappedBytes(used);
    const size_t end = mappedBytes(bytes);
    if (from >= end) return;
    // The pages keep their addresses, so the block is still released whole by releaseTable().
    madvise(static_cast<uint8_t*>(block) + from, end - from, MADV_DONTNEED);
}

#else

void* allocateTable(size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void releaseTable(void* block, size_t) noexcept {
    std::free(block);
}

void releaseTableTail(void*, size_t, size_t) noexcept {}

#endif

}  // namespace trellan
