#pragma once

// A growable list of stream pointers, as the stream manager keeps its audio and video streams.
// Storage comes from the library allocator and grows by exactly one element per append (a file
// has a handful of tracks). Does not own the streams. One thread at a time.

#include <cstdint>

#include "player/base/memory.h"
#include "player/base/memory_allocator.h"

namespace ZEL {

template <typename T>
class StreamList {
public:
    StreamList() : allocator_(currentAllocator()) {}
    ~StreamList() { freeNonNull(allocator_, elements_); }

    StreamList(const StreamList&) = delete;
    StreamList& operator=(const StreamList&) = delete;

    uint64_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T operator[](uint64_t i) const { return elements_[i]; }

    // False, with the list unchanged, when storage cannot be had.
    bool push(T element) {
        if (count_ + 1 > capacity_) {
            const uint64_t capacity = count_ + 1;
            T* fresh = static_cast<T*>(allocator_->allocate(capacity * sizeof(T), 8));
            if (!fresh) return false;
            Memory::copy(fresh, elements_, count_ * sizeof(T));
            freeNonNull(allocator_, elements_);
            elements_ = fresh;
            capacity_ = capacity;
        }
        elements_[count_++] = element;
        return true;
    }
    // Removes the element at `index` (later ones move up); false when out of range.
    bool removeAt(uint64_t index) {
        if (index >= count_) return false;
        Memory::move(elements_ + index, elements_ + index + 1, (count_ - index - 1) * sizeof(T));
        --count_;
        return true;
    }
    void clear() { count_ = 0; }

private:
    MemoryAllocator* allocator_;
    T* elements_ = nullptr;
    uint64_t count_ = 0;
    uint64_t capacity_ = 0;
};

}  // namespace ZEL
