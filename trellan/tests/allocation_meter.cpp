/*
 * Replaces the program's operator new and delete so that each block passes through take() or
 * give(), which keep a shared running total and its high mark. A meter remembers the total at its
 * start and reports both figures relative to it.
 */
#include "trellan/tests/allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> held{0};
std::atomic<uint64_t> peak{0};

// The block's real size: what delete gives back is what new counted, sized delete or not.
void* take(size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) return nullptr;
    // fetch_add returns the total before the addition, so the size is added again to get the new
    // one.
    const uint64_t now = held.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    uint64_t high = peak.load();
    // A failed exchange reloads high, so the loop ends once another thread has stored a peak at
    // least as large.
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return p;
}

void give(void* p) noexcept {
    if (p == nullptr) return;
    held.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

namespace trellan_test {

AllocationMeter::AllocationMeter() : start_(held.load()) {
    // The peak is shared, so starting a meter restarts it for earlier meters too.
    peak.store(start_);
}

uint64_t AllocationMeter::peakBytes() const {
    const uint64_t high = peak.load();
    return high > start_ ? high - start_ : 0;
}

uint64_t AllocationMeter::heldBytes() const {
    const uint64_t now = held.load();
    // Freeing older blocks can bring the total below the start: 700 against 1000 gives 0, not a
    // wrapped unsigned difference.
    return now > start_ ? now - start_ : 0;
}

}  // namespace trellan_test

void* operator new(size_t n) {
    if (void* p = take(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = take(n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void operator delete(void* p) noexcept {
    give(p);
}
void operator delete[](void* p) noexcept {
    give(p);
}
void operator delete(void* p, size_t) noexcept {
    give(p);
}
void operator delete[](void* p, size_t) noexcept {
    give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    give(p);
}
