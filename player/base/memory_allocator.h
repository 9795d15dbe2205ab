#pragma once
// Memory allocators of the playback library.
//
// Every object and buffer the library makes for itself comes from a MemoryAllocator. Two
// process-wide allocators exist while the runtime is initialised: the default allocator (the
// host's, or the built-in malloc-based one) and a debug allocator whose own storage comes from
// the default allocator. Both pointers are written only by initializeAllocators() and
// shutdownAllocators(), which run while no other library thread exists; reading them is
// lock-free. The malloc-based allocator is as thread-safe as the C heap.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace ZEL {

// Result of allocationSize()/totalAllocated() when the allocator keeps no such record.
constexpr uint64_t kSizeUnknown = ~uint64_t{0};

class MemoryAllocator {
public:
    explicit MemoryAllocator(const char* name) : name_(name) {}
    virtual ~MemoryAllocator() = default;

    // Returns a block of at least `size` bytes aligned to `alignment`, or null on failure.
    virtual void* allocate(uint64_t size, uint64_t alignment) = 0;
    // Returns a block from allocate(); null is allowed and does nothing.
    virtual void free(void* block) = 0;
    // The size the caller asked for, or kSizeUnknown when not recorded.
    virtual uint64_t allocationSize(void* block);
    // Bytes currently handed out, or kSizeUnknown when not counted.
    virtual uint64_t totalAllocated();

    // Constant text, not owned.
    const char* name() const { return name_; }

    MemoryAllocator(const MemoryAllocator&) = delete;
    MemoryAllocator& operator=(const MemoryAllocator&) = delete;

protected:
    const char* name_;
};

// C-heap allocator. Each block is preceded, inside the same C-heap block, by a 16-byte header:
// the raw C-heap pointer at p - 16 and the requested size at p - 8. Alignments below 8 become 8;
// the returned pointer is the first multiple of the alignment strictly above raw + 16, so the
// overhead per block is 16 + alignment bytes.
class MallocAllocator : public MemoryAllocator {
public:
    explicit MallocAllocator(const char* name) : MemoryAllocator(name) {}

    // Null when the C heap refuses or when size + alignment + 16 would overflow.
    void* allocate(uint64_t size, uint64_t alignment) override;
    void free(void* block) override;
    // 0 for null, else the size the caller asked for.
    uint64_t allocationSize(void* block) override;
    uint64_t totalAllocated() override;
};

// Sets up the default allocator (`given`, used in place and not copied, or the built-in
// "Default heap allocator" when null) and the "Debug heap allocator" made from it.
void initializeAllocators(MemoryAllocator* given);
// Runs both allocators' destructors (the debug allocator's storage goes back to the default
// allocator; the default allocator's storage is static or the host's) and clears the pointers.
void shutdownAllocators();

// Null before initializeAllocators() and after shutdownAllocators().
MemoryAllocator* defaultAllocator();
MemoryAllocator* debugAllocator();

// The allocator a container or string uses when none is given: the default allocator, or, before
// the runtime is initialised (for example a file opened before the first player exists), a
// process-lifetime malloc-based allocator so that no caller dereferences null. Never null.
MemoryAllocator* currentAllocator();

// Convenience forms used throughout the library.
// Allocates only when size is not zero (null otherwise).
inline void* allocateNonZero(MemoryAllocator* allocator, uint64_t size, uint64_t alignment) {
    return size == 0 ? nullptr : allocator->allocate(size, alignment);
}
// Frees only when the block is not null.
inline void freeNonNull(MemoryAllocator* allocator, void* block) {
    if (block) allocator->free(block);
}

// Makes a T in storage from `allocator` (alignment 8 or T's own when larger); null when the
// allocator refuses. Constructors must not throw.
template <typename T, typename... Args>
T* createObject(MemoryAllocator* allocator, Args&&... args) {
    constexpr uint64_t alignment = alignof(T) > 8 ? alignof(T) : 8;
    void* storage = allocator->allocate(sizeof(T), alignment);
    if (!storage) return nullptr;
    return new (storage) T(std::forward<Args>(args)...);
}

// Runs the object's (virtual) destructor and hands its storage back; nothing for null.
template <typename T>
void destroyObject(MemoryAllocator* allocator, T* object) {
    if (!object) return;
    // When T is a base class, the most-derived address is what the allocator handed out.
    void* storage;
    if constexpr (std::is_polymorphic_v<T>) {
        storage = dynamic_cast<void*>(object);
    } else {
        storage = object;
    }
    object->~T();
    allocator->free(storage);
}

}  // namespace ZEL
