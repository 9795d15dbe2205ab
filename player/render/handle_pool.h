// The free-index stack and generation table behind one handle kind.
//
// Last in, first out: at load the top of the stack holds index N-1, so the first handle of a kind
// has index N-1 and generation 1, and an index just released is the next one handed out with its
// generation advanced. Generations run 1..65535 and wrap to 1; 0 never occurs.
//
// Every operation is constant-time and allocation-free. Not thread-safe: the render device runs
// only on the host's OpenGL thread.
#pragma once

#include <cstdint>

namespace ZEL {

template <uint32_t N>
class HandlePool {
    static_assert(N > 0 && N <= 0x10000u, "indices are 16-bit");

public:
    HandlePool() { reset(); }

    // Back to the load-time state: every index free, every generation 1.
    void reset() {
        freeCount_ = N;
        for (uint32_t i = 0; i < N; ++i) {
            freeEntries_[i] = i;
            generations_[i] = 1;
            inUse_[i] = 0;
        }
    }

    // Takes the top free index; returns index | generation << 16, or 0 when none is free.
    uint32_t allocate() {
        if (freeCount_ == 0) return 0;
        const uint32_t index = freeEntries_[--freeCount_] & 0xFFFFu;
        inUse_[index] = 1;
        return index | (static_cast<uint32_t>(generations_[index]) << 16);
    }

    // A handle is valid while its index is handed out and its generation is current. An index
    // that sits on the free stack is never valid, whatever generation a caller guesses, so a
    // forged or stale handle cannot push an index twice.
    bool isValid(uint32_t handle) const {
        const uint32_t index = handle & 0xFFFFu;
        return index < N && inUse_[index] && generations_[index] == (handle >> 16);
    }

    // Returns a valid handle's index to the pool and advances its generation; false otherwise.
    bool release(uint32_t handle) {
        if (!isValid(handle)) return false;
        const uint32_t index = handle & 0xFFFFu;
        inUse_[index] = 0;
        freeEntries_[freeCount_++] = index;
        generations_[index] = nextGeneration(generations_[index]);
        return true;
    }

    uint32_t freeCount() const { return freeCount_; }
    uint16_t generation(uint32_t index) const { return index < N ? generations_[index] : 0; }
    // For tests of the wrap-around: sets the generation of a free or used index.
    void setGeneration(uint32_t index, uint16_t generation) {
        if (index < N && generation != 0) generations_[index] = generation;
    }
    static constexpr uint32_t capacity() { return N; }

    static constexpr uint16_t nextGeneration(uint16_t generation) {
        return generation == 0xFFFFu ? 1 : static_cast<uint16_t>(generation + 1);
    }

private:
    uint32_t freeCount_ = 0;
    uint32_t freeEntries_[N];
    uint16_t generations_[N];
    uint8_t inUse_[N];
};

}  // namespace ZEL
