#pragma once
// Growable array of trivially copyable elements from a MemoryAllocator.
//
// Storage grows to exactly the size needed, never more: an insertion beyond the capacity asks for
// new storage of exactly the needed size (alignment 1), copies the elements before the insertion
// point, the inserted ones and those after it, and returns the old storage. A refused request
// changes nothing and the operation returns false.
//
// Plain value; one thread at a time.

#include <cstdint>
#include <type_traits>

#include "player/base/memory.h"
#include "player/base/memory_allocator.h"

namespace ZEL {

template <typename T>
class Vector {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with byte copies");

public:
    // Null uses currentAllocator().
    explicit Vector(MemoryAllocator* allocator = nullptr)
        : allocator_(allocator ? allocator : currentAllocator()) {}
    Vector(const Vector& other) : allocator_(other.allocator_) { append(other.data_, other.size_); }
    Vector& operator=(const Vector& other) {
        if (this == &other) return *this;
        if (other.size_ > capacity_ && !reallocate(other.size_, 0, nullptr, 0)) return *this;
        Memory::copy(data_, other.data_, other.size_ * sizeof(T));
        size_ = other.size_;
        return *this;
    }
    ~Vector() { clear(); }

    MemoryAllocator* allocator() const { return allocator_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    uint64_t size() const { return size_; }
    uint64_t capacity() const { return capacity_; }
    T& operator[](uint64_t i) { return data_[i]; }
    const T& operator[](uint64_t i) const { return data_[i]; }

    // Inserts count elements at index (index <= size). False, nothing changed, when index is past
    // the end or storage cannot be had.
    bool insert(uint64_t index, const T* elements, uint64_t count) {
        if (index > size_) return false;
        if (count == 0) return true;
        if (count > kMaxElements - size_) return false;
        if (size_ + count > capacity_) return reallocate(size_ + count, index, elements, count);
        Memory::move(data_ + index + count, data_ + index, (size_ - index) * sizeof(T));
        Memory::copy(data_ + index, elements, count * sizeof(T));
        size_ += count;
        return true;
    }
    bool append(const T* elements, uint64_t count) { return insert(size_, elements, count); }
    bool push(const T& element) { return insert(size_, &element, 1); }

    // Capacity of at least n elements (exactly n when it grows).
    bool reserve(uint64_t n) {
        if (n <= capacity_) return true;
        return reallocate(n, size_, nullptr, 0);
    }
    // Size n; new elements are zero bytes.
    bool resize(uint64_t n) {
        if (n > capacity_ && !reserve(n)) return false;
        if (n > size_) Memory::zero(data_ + size_, (n - size_) * sizeof(T));
        size_ = n;
        return true;
    }
    // Returns the storage; size and capacity 0.
    void clear() {
        freeNonNull(allocator_, data_);
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
    }

private:
    static constexpr uint64_t kMaxElements = (~uint64_t{0} >> 1) / sizeof(T);

    // New storage of newCapacity elements with `count` elements inserted at `index`.
    bool reallocate(uint64_t newCapacity, uint64_t index, const T* elements, uint64_t count) {
        if (newCapacity > kMaxElements) return false;
        T* fresh = static_cast<T*>(allocator_->allocate(newCapacity * sizeof(T), 1));
        if (!fresh) return false;
        Memory::copy(fresh, data_, index * sizeof(T));
        Memory::copy(fresh + index, elements, count * sizeof(T));
        Memory::copy(fresh + index + count, data_ + index, (size_ - index) * sizeof(T));
        freeNonNull(allocator_, data_);
        data_ = fresh;
        size_ += count;
        capacity_ = newCapacity;
        return true;
    }

    MemoryAllocator* allocator_;
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
    T* data_ = nullptr;
};

}  // namespace ZEL
