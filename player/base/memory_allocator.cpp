#include "player/base/memory_allocator.h"

#include <cstdlib>

namespace ZEL {
namespace {

// Each block carries the raw C-heap pointer and the requested size just below it.
constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kMinAlignment = 8;

constexpr const char* kDefaultAllocatorName = "Default heap allocator";
constexpr const char* kDebugAllocatorName = "Debug heap allocator";
constexpr const char* kFallbackAllocatorName = "Fallback heap allocator";

// The built-in default lives in static storage so that the runtime can construct and destroy it
// in place across player lifetimes.
alignas(MallocAllocator) unsigned char gBuiltInStorage[sizeof(MallocAllocator)];

alignas(MallocAllocator) unsigned char gFallbackStorage[sizeof(MallocAllocator)];

MemoryAllocator* gDefault = nullptr;
MemoryAllocator* gDebug = nullptr;

}  // namespace

uint64_t MemoryAllocator::allocationSize(void*) {
    return kSizeUnknown;
}
uint64_t MemoryAllocator::totalAllocated() {
    return kSizeUnknown;
}

void* MallocAllocator::allocate(uint64_t size, uint64_t alignment) {
    if (alignment < kMinAlignment) alignment = kMinAlignment;
    // A size near the top of the range would wrap the request and hand out a block smaller than
    // asked for.
    constexpr uint64_t kMax = ~uint64_t{0};
    if (alignment > kMax - kHeaderSize || size > kMax - kHeaderSize - alignment) return nullptr;
    uint64_t total = size + alignment + kHeaderSize;
    if (total > SIZE_MAX) return nullptr;
    void* raw = std::malloc(static_cast<size_t>(total));
    if (!raw) return nullptr;
    uintptr_t q = reinterpret_cast<uintptr_t>(raw) + kHeaderSize;
    // The first multiple of the alignment strictly above raw + 16 (plain remainder arithmetic:
    // the alignment need not be a power of two).
    uintptr_t p = q + alignment - (q % alignment);
    auto* header = reinterpret_cast<uint64_t*>(p - kHeaderSize);
    header[0] = reinterpret_cast<uintptr_t>(raw);
    header[1] = size;
    return reinterpret_cast<void*>(p);
}

void MallocAllocator::free(void* block) {
    if (!block) return;
    auto* header = reinterpret_cast<uint64_t*>(static_cast<unsigned char*>(block) - kHeaderSize);
    std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(header[0])));
}

uint64_t MallocAllocator::allocationSize(void* block) {
    if (!block) return 0;
    auto* header = reinterpret_cast<uint64_t*>(static_cast<unsigned char*>(block) - kHeaderSize);
    return header[1];
}

uint64_t MallocAllocator::totalAllocated() {
    return kSizeUnknown;
}

void initializeAllocators(MemoryAllocator* given) {
    if (given) {
        gDefault = given;
    } else {
        gDefault = new (gBuiltInStorage) MallocAllocator(kDefaultAllocatorName);
    }
    gDebug = createObject<MallocAllocator>(gDefault, kDebugAllocatorName);
}

void shutdownAllocators() {
    if (gDebug) {
        MemoryAllocator* debug = gDebug;
        gDebug = nullptr;
        debug->~MemoryAllocator();
        if (gDefault) gDefault->free(debug);
    }
    if (gDefault) {
        MemoryAllocator* def = gDefault;
        gDefault = nullptr;
        def->~MemoryAllocator();
    }
}

MemoryAllocator* defaultAllocator() {
    return gDefault;
}
MemoryAllocator* debugAllocator() {
    return gDebug;
}

MemoryAllocator* currentAllocator() {
    if (gDefault) return gDefault;
    // Never destroyed: strings and maps made before the runtime exists may outlive it. It lives in
    // static storage rather than on the heap so that it goes with the library at unload.
    static MallocAllocator* fallback =
        new (gFallbackStorage) MallocAllocator(kFallbackAllocatorName);
    return fallback;
}

}  // namespace ZEL
