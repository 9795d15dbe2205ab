/*
 * Hands out 32-byte aligned memory from posix_memalign, optionally rationed by one process-wide
 * atomic counter that makes later requests fail on purpose. Zeroed float buffers go through the
 * same raw allocation and so spend the same ration.
 */
#include "vrprocessor/base/aligned_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vrprocessor {
namespace {

std::atomic<long> allocationLimit{-1};

// False when the test limit is spent; counts the allocation down otherwise.
bool within_limit() {
    long remaining = allocationLimit.load(std::memory_order_relaxed);
    while (remaining >= 0) {
        if (remaining == 0) return false;
        // A failed exchange reloads remaining, so the loop judges the new count. With a limit of
        // 2, two calls succeed and the third sees 0.
        if (allocationLimit.compare_exchange_weak(remaining, remaining - 1)) return true;
    }
    return true;
}

}  // namespace

void set_aligned_allocation_limit(long remaining) noexcept {
    allocationLimit.store(remaining < 0 ? -1 : remaining);
}

void* aligned_alloc32(std::size_t bytes) noexcept {
    // A request for 0 bytes returns before the limit is consulted and uses none of it.
    if (bytes == 0 || !within_limit()) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, kBufferAlignment, bytes) != 0) return nullptr;
    return p;
}

float* aligned_floats(long count) noexcept {
    if (count <= 0) return nullptr;
    auto* p = static_cast<float*>(aligned_alloc32(static_cast<std::size_t>(count) * sizeof(float)));
    if (p) std::memset(p, 0, static_cast<std::size_t>(count) * sizeof(float));
    return p;
}

void aligned_free(void* p) noexcept {
    std::free(p);
}

}  // namespace vrprocessor
