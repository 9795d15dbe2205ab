/*
 * Checks where the heap allocator places its blocks, how the process-wide default and debug
 * allocators come and go, and how the raw memory helpers treat overlap and empty input. The layout
 * tests read the header below a block through rawOf and compare it with the block's address. The
 * lifecycle tests share global allocator state, so they pair initializeAllocators with
 * shutdownAllocators and leave nothing installed for the next test. Shutdown runs the destructor
 * of a host allocator, so those tests build a fresh object in the same storage before their scope
 * ends.
 */
#include "player/base/memory_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/base/memory.h"

namespace ZEL {
namespace {

uint64_t rawOf(void* p) {
    // Reads the 64-bit word 16 bytes below the block, which is where the raw pointer is kept. The
    // block must be a non-null one from MallocAllocator, or this reads foreign memory.
    return reinterpret_cast<const uint64_t*>(p)[-2];
}

TEST(BaseAllocator, BlockHeaderHoldsRawPointerAndRequestedSize) {
    MallocAllocator a("test");
    void* p = a.allocate(100, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.allocationSize(p), 100u);
    uint64_t raw = rawOf(p);
    uint64_t addr = reinterpret_cast<uintptr_t>(p);
    // The first multiple of the alignment strictly above raw + 16.
    EXPECT_GT(addr, raw + 16);
    EXPECT_LE(addr, raw + 16 + 8);
    EXPECT_EQ(addr % 8, 0u);
    a.free(p);
}

TEST(BaseAllocator, ZeroSizeAndZeroAlignmentGiveABlockOfSizeZero) {
    MallocAllocator a("test");
    void* p = a.allocate(0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.allocationSize(p), 0u);
    a.free(p);
}

TEST(BaseAllocator, SmallAlignmentsBehaveAsEight) {
    MallocAllocator a("test");
    for (uint64_t alignment : {1u, 2u, 4u, 8u}) {
        void* p = a.allocate(24, alignment);
        ASSERT_NE(p, nullptr);
        uint64_t offset = reinterpret_cast<uintptr_t>(p) - rawOf(p);
        uint64_t q = rawOf(p) + 16;
        // With raw at 4096, q is 4112 and q % 8 is 0, so the block starts 24 bytes in, at 4120.
        // Alignments 1, 2 and 4 must give the same offset as 8.
        EXPECT_EQ(offset, 16 + 8 - (q % 8)) << alignment;
        a.free(p);
    }
}

TEST(BaseAllocator, AlignedRawPlusHeaderSkipsAWholeAlignment) {
    MallocAllocator a("test");
    // glibc hands out 16-aligned blocks, so raw + 16 is already a multiple of 16 and the block
    // must start a whole alignment later.
    void* p = a.allocate(40, 16);
    ASSERT_NE(p, nullptr);
    uint64_t raw = rawOf(p);
    if ((raw + 16) % 16 == 0) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p), raw + 32);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    a.free(p);
}

TEST(BaseAllocator, OddAlignmentUsesPlainRemainders) {
    MallocAllocator a("test");
    void* p = a.allocate(10, 24);
    ASSERT_NE(p, nullptr);
    // 24 is not a power of two, so masking with alignment - 1 would give wrong addresses. With raw
    // + 16 at 4112, the remainder is 8 and the next multiple is 4128.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 24, 0u);
    EXPECT_GT(reinterpret_cast<uintptr_t>(p), rawOf(p) + 16);
    a.free(p);
}

TEST(BaseAllocator, HugeRequestsFailInsteadOfWrapping) {
    MallocAllocator a("test");
    EXPECT_EQ(a.allocate(~uint64_t{0}, 8), nullptr);
    // Adding the 16 header bytes alone does not overflow here, but adding the alignment of 8 as
    // well would wrap the sum round to 3. The check has to cover the whole sum.
    EXPECT_EQ(a.allocate(~uint64_t{0} - 20, 8), nullptr);
    // Here the alignment, not the size, is what would make the sum wrap.
    EXPECT_EQ(a.allocate(1u << 20, ~uint64_t{0}), nullptr);
}

TEST(BaseAllocator, NullBlocksAreHarmlessAndStatisticsUnknown) {
    MallocAllocator a("test");
    a.free(nullptr);
    EXPECT_EQ(a.allocationSize(nullptr), 0u);
    EXPECT_EQ(a.totalAllocated(), kSizeUnknown);

    // Supplies just allocate and free, so the statistics calls below reach the base class's own
    // answers.
    struct Minimal : MemoryAllocator {
        Minimal() : MemoryAllocator("minimal") {}
        void* allocate(uint64_t, uint64_t) override { return nullptr; }
        void free(void*) override {}
    } base;
    EXPECT_EQ(base.totalAllocated(), kSizeUnknown);
    EXPECT_EQ(base.allocationSize(nullptr), kSizeUnknown);
    EXPECT_STREQ(base.name(), "minimal");
}

// A global, because shutdown ends the host object's life and its own counters must not be read
// after that.
int gFreesSeen = 0;

// Counts what goes through it; stands in for a host's allocator.
struct CountingAllocator : MemoryAllocator {
    explicit CountingAllocator(int* destroyedCounter = nullptr)
        : MemoryAllocator("host"), destroyed(destroyedCounter) {}
    ~CountingAllocator() override {
        if (destroyed) ++*destroyed;
    }
    void* allocate(uint64_t size, uint64_t alignment) override {
        ++allocations;
        return inner.allocate(size, alignment);
    }
    void free(void* block) override {
        // Null blocks are passed on but not counted, so the counters stand for real blocks given
        // back.
        if (block) {
            ++frees;
            ++gFreesSeen;
        }
        inner.free(block);
    }
    MallocAllocator inner{"inner"};
    int allocations = 0;
    int frees = 0;
    int* destroyed;
};

TEST(BaseAllocator, BuiltInDefaultAndDebugAllocatorLifecycle) {
    ASSERT_EQ(defaultAllocator(), nullptr);
    ASSERT_EQ(debugAllocator(), nullptr);
    initializeAllocators(nullptr);
    ASSERT_NE(defaultAllocator(), nullptr);
    ASSERT_NE(debugAllocator(), nullptr);
    EXPECT_STREQ(defaultAllocator()->name(), "Default heap allocator");
    EXPECT_STREQ(debugAllocator()->name(), "Debug heap allocator");
    EXPECT_EQ(currentAllocator(), defaultAllocator());
    void* p = debugAllocator()->allocate(10, 1);
    debugAllocator()->free(p);
    shutdownAllocators();
    EXPECT_EQ(defaultAllocator(), nullptr);
    EXPECT_EQ(debugAllocator(), nullptr);
    // Containers made outside the runtime still get an allocator.
    EXPECT_NE(currentAllocator(), nullptr);
}

TEST(BaseAllocator, HostAllocatorIsUsedInPlaceAndServesTheDebugAllocator) {
    int destroyed = 0;
    gFreesSeen = 0;
    CountingAllocator host(&destroyed);
    initializeAllocators(&host);
    EXPECT_EQ(defaultAllocator(), &host);
    EXPECT_STREQ(debugAllocator()->name(), "Debug heap allocator");
    EXPECT_EQ(host.allocations, 1);  // the debug allocator's own storage
    shutdownAllocators();
    EXPECT_EQ(gFreesSeen, 1);  // the debug allocator's storage went back to the host
    // The host's object had its destructor run; its storage stays the host's.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(defaultAllocator(), nullptr);
    // The null counter keeps the final destructor from touching destroyed.
    new (&host) CountingAllocator();  // give the test's object a live state for its own end
}

TEST(BaseAllocator, HostThatRefusesLeavesNoDebugAllocator) {
    struct Refusing : MemoryAllocator {
        Refusing() : MemoryAllocator("refusing") {}
        void* allocate(uint64_t, uint64_t) override { return nullptr; }
        void free(void*) override {}
    } host;
    initializeAllocators(&host);
    EXPECT_EQ(debugAllocator(), nullptr);
    shutdownAllocators();
    // Shutdown has already run this object's destructor, and the end of the scope runs it again,
    // so a live object must be there by then.
    new (&host) Refusing();
}

TEST(BaseAllocator, CreateAndDestroyObjectGoThroughTheAllocator) {
    struct Base {
        // Must be virtual: destroyObject is given a Base pointer below and still has to reach the
        // destructor of Derived.
        virtual ~Base() = default;
        int x = 1;
    };
    struct Derived : Base {
        Derived(int* counter) : counter(counter) {}
        ~Derived() override { ++*counter; }
        int* counter;
    };
    CountingAllocator a;
    int destroyed = 0;
    Base* object = createObject<Derived>(&a, &destroyed);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(a.allocations, 1);
    destroyObject(&a, object);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(a.frees, 1);
    // The type is spelled out because it cannot be deduced from a bare nullptr.
    destroyObject<Base>(&a, nullptr);
    EXPECT_EQ(a.frees, 1);
}

TEST(BaseMemory, BlockOperations) {
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t b[8] = {};
    Memory::copy(b, a, 8);
    EXPECT_EQ(Memory::compare(a, b, 8), 0);
    // Gives 1, 2, 1, 2, 3, 4, 7, 8. A plain forward byte copy would reread bytes it had just
    // written and give 1, 2, 1, 2, 1, 2, 7, 8.
    Memory::move(a + 2, a, 4);  // overlapping
    const uint8_t moved[8] = {1, 2, 1, 2, 3, 4, 7, 8};
    EXPECT_EQ(Memory::compare(a, moved, 8), 0);
    Memory::fill(b, 0xAB, 3);
    EXPECT_EQ(b[2], 0xAB);
    // Still the value copied from a before the move, which shows that the fill stopped after three
    // bytes.
    EXPECT_EQ(b[3], 4);
    Memory::zero(b, 8);
    EXPECT_EQ(b[7], 0);
    // Compares one byte, 1 against 2, so the result is negative.
    EXPECT_LT(Memory::compare(moved, a + 1, 1), 0);
    Memory::copy(nullptr, nullptr, 0);
}

}  // namespace
}  // namespace ZEL
