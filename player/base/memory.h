#pragma once
// Small block operations of the playback library. Every count is in bytes; a count of 0 touches
// nothing (null pointers are then allowed).

#include <cstdint>
#include <cstring>

namespace ZEL {

struct Memory {
    // The C library's byte comparison result (<0, 0, >0).
    static int compare(const void* a, const void* b, uint64_t count) {
        return count == 0 ? 0 : std::memcmp(a, b, count);
    }
    // Bounded copy; destination and source must not overlap.
    static void copy(void* destination, const void* source, uint64_t count) {
        if (count) std::memcpy(destination, source, count);
    }
    // Overlap-safe copy.
    static void move(void* destination, const void* source, uint64_t count) {
        if (count) std::memmove(destination, source, count);
    }
    static void fill(void* destination, uint8_t value, uint64_t count) {
        if (count) std::memset(destination, value, count);
    }
    static void zero(void* destination, uint64_t count) { fill(destination, 0, count); }
};

}  // namespace ZEL
