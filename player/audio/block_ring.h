// A fixed ring of block pointers, oldest first, for the audio outputs' free and filled lists.
// Not thread-safe: the owner guards it with its own lock. Holds at most Slots pointers and
// owns none of them.
#pragma once

namespace ZEL {

template <typename Block, int Slots>
struct BlockRing {
    Block* slots[Slots] = {};
    int head = 0;
    int tail = Slots - 1;
    int count = 0;

    // Appends at the tail; false when the ring is full.
    bool push(Block* b) {
        if (count + 1 > Slots) return false;
        tail = (tail + 1) % Slots;
        slots[tail] = b;
        ++count;
        return true;
    }
    // The oldest block, or null when empty.
    Block* front() const { return count ? slots[head] : nullptr; }
    // Removes and returns the oldest block, or null when empty.
    Block* pop() {
        if (count == 0) return nullptr;
        Block* b = slots[head];
        slots[head] = nullptr;
        head = (head + 1) % Slots;
        --count;
        return b;
    }
};

}  // namespace ZEL
