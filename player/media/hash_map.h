#pragma once
// Small hash map keyed by 8-bit ids (track ids, lens ids, channel indexes).
//
// A key lives in bucket key mod bucketCount (37 by default, so ids below 37 each have a bucket of
// their own and map order is ascending id order). Iteration visits buckets in index order and,
// within a bucket, entries in insertion order. Each bucket's entry array grows by exactly one
// entry per append; when storage cannot be had the append is dropped and the map is unchanged.
// Every array comes from the map's MemoryAllocator.
//
// Iterators name (map, bucket, position); a failed find answers the not-found iterator (no map,
// 0, 0); the end of an iteration is (map, bucketCount, 0). Any insert or clear invalidates
// pointers to values.
//
// Not guarded: the owner serialises access (the file provider under its track-map lock).

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "player/base/memory_allocator.h"

namespace ZEL {

template <typename V>
class HashMap {
public:
    static constexpr uint64_t kDefaultBucketCount = 37;

    struct Entry {
        uint8_t key;
        V value;
    };

    class Iterator {
    public:
        Iterator() = default;
        Iterator(HashMap* map, uint64_t bucket, uint64_t position)
            : map_(map), bucket_(bucket), position_(position) {}

        // False for the not-found iterator.
        bool isValid() const { return map_ != nullptr; }
        HashMap* map() const { return map_; }
        uint64_t bucket() const { return bucket_; }
        uint64_t position() const { return position_; }

        // Only on an iterator that names an entry (not not-found, not end).
        Entry& operator*() const { return map_->buckets_[bucket_].entries[position_]; }
        Entry* operator->() const { return &**this; }
        uint8_t key() const { return (**this).key; }
        V& value() const { return (**this).value; }

        Iterator& operator++() {
            *this = map_->next(*this);
            return *this;
        }
        bool operator==(const Iterator& o) const {
            return map_ == o.map_ && bucket_ == o.bucket_ && position_ == o.position_;
        }
        bool operator!=(const Iterator& o) const { return !(*this == o); }

    private:
        HashMap* map_ = nullptr;
        uint64_t bucket_ = 0;
        uint64_t position_ = 0;
    };

    // A requested bucket count below 2 becomes 1. A null allocator uses currentAllocator().
    explicit HashMap(MemoryAllocator* allocator = nullptr,
                     uint64_t bucketCount = kDefaultBucketCount)
        : allocator_(allocator ? allocator : currentAllocator()),
          bucketCount_(bucketCount < 2 ? 1 : bucketCount) {
        allocateBuckets();
    }
    ~HashMap() { clear(); }

    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;

    MemoryAllocator* allocator() const { return allocator_; }
    uint64_t bucketCount() const { return bucketCount_; }
    uint64_t size() const { return elementCount_; }
    bool isEmpty() const { return elementCount_ == 0; }

    // Appends (key, value) to the key's bucket. When the key is already there nothing changes
    // and the not-found iterator is returned; it is also returned when storage cannot be had.
    Iterator insert(uint8_t key, const V& value) {
        if (!buckets_ && !allocateBuckets()) return Iterator();
        uint64_t b = key % bucketCount_;
        if (indexInBucket(b, key) >= 0) return Iterator();
        return append(b, key, value);
    }

    // Like insert, but an existing key's value is replaced (and its iterator returned).
    Iterator insertOrAssign(uint8_t key, const V& value) {
        if (!buckets_ && !allocateBuckets()) return Iterator();
        uint64_t b = key % bucketCount_;
        int64_t at = indexInBucket(b, key);
        if (at >= 0) {
            buckets_[b].entries[at].value = value;
            return Iterator(this, b, static_cast<uint64_t>(at));
        }
        return append(b, key, value);
    }

    // Not-found when the map is empty or the key is absent.
    Iterator find(uint8_t key) {
        if (!buckets_ || elementCount_ == 0) return Iterator();
        uint64_t b = key % bucketCount_;
        int64_t at = indexInBucket(b, key);
        if (at < 0) return Iterator();
        return Iterator(this, b, static_cast<uint64_t>(at));
    }
    // The value of the key, or null.
    V* findValue(uint8_t key) {
        Iterator it = find(key);
        return it.isValid() ? &it.value() : nullptr;
    }
    const V* findValue(uint8_t key) const { return const_cast<HashMap*>(this)->findValue(key); }
    bool contains(uint8_t key) const { return findValue(key) != nullptr; }

    // The value at an iterator; null for the not-found iterator, the end or another map's
    // iterator.
    V* value(const Iterator& it) {
        if (it.map() != this || !buckets_ || it.bucket() >= bucketCount_) return nullptr;
        if (it.position() >= buckets_[it.bucket()].count) return nullptr;
        return &buckets_[it.bucket()].entries[it.position()].value;
    }

    Iterator begin() { return firstFrom(0); }
    Iterator end() { return Iterator(this, bucketCount_, 0); }
    // The entry after `it` in map order, or end().
    Iterator next(const Iterator& it) {
        if (it.map() != this || !buckets_ || it.bucket() >= bucketCount_) return end();
        if (it.position() + 1 < buckets_[it.bucket()].count) {
            return Iterator(this, it.bucket(), it.position() + 1);
        }
        return firstFrom(it.bucket() + 1);
    }

    // Frees every entry array and the bucket array. The next insert sets the buckets up again.
    void clear() {
        if (buckets_) {
            for (uint64_t b = 0; b < bucketCount_; ++b) {
                destroyEntries(buckets_[b]);
                freeNonNull(allocator_, buckets_[b].entries);
                buckets_[b].~Bucket();
            }
            allocator_->free(buckets_);
            buckets_ = nullptr;
        }
        elementCount_ = 0;
    }

    // Empties every bucket but keeps the arrays for reuse.
    void clearEntries() {
        if (buckets_) {
            for (uint64_t b = 0; b < bucketCount_; ++b) destroyEntries(buckets_[b]);
        }
        elementCount_ = 0;
    }

private:
    static constexpr uint64_t kAlignment = alignof(Entry) > 8 ? alignof(Entry) : 8;

    struct Bucket {
        uint64_t count = 0;
        uint64_t capacity = 0;
        Entry* entries = nullptr;
    };

    bool allocateBuckets() {
        void* storage = allocator_->allocate(bucketCount_ * sizeof(Bucket), 8);
        if (!storage) return false;
        buckets_ = static_cast<Bucket*>(storage);
        for (uint64_t b = 0; b < bucketCount_; ++b) new (&buckets_[b]) Bucket();
        return true;
    }

    int64_t indexInBucket(uint64_t b, uint8_t key) const {
        const Bucket& bucket = buckets_[b];
        for (uint64_t i = 0; i < bucket.count; ++i) {
            if (bucket.entries[i].key == key) return static_cast<int64_t>(i);
        }
        return -1;
    }

    Iterator append(uint64_t b, uint8_t key, const V& value) {
        Bucket& bucket = buckets_[b];
        if (bucket.count + 1 > bucket.capacity) {
            uint64_t capacity = bucket.count + 1;
            auto* fresh =
                static_cast<Entry*>(allocator_->allocate(capacity * sizeof(Entry), kAlignment));
            if (!fresh) return Iterator();
            for (uint64_t i = 0; i < bucket.count; ++i) {
                new (&fresh[i]) Entry{bucket.entries[i].key, std::move(bucket.entries[i].value)};
                bucket.entries[i].~Entry();
            }
            freeNonNull(allocator_, bucket.entries);
            bucket.entries = fresh;
            bucket.capacity = capacity;
        }
        new (&bucket.entries[bucket.count]) Entry{key, value};
        ++bucket.count;
        ++elementCount_;
        return Iterator(this, b, bucket.count - 1);
    }

    void destroyEntries(Bucket& bucket) {
        for (uint64_t i = 0; i < bucket.count; ++i) bucket.entries[i].~Entry();
        bucket.count = 0;
    }

    Iterator firstFrom(uint64_t b) {
        if (buckets_) {
            for (; b < bucketCount_; ++b) {
                if (buckets_[b].count) return Iterator(this, b, 0);
            }
        }
        return end();
    }

    MemoryAllocator* allocator_;
    uint64_t bucketCount_;
    Bucket* buckets_ = nullptr;
    uint64_t elementCount_ = 0;
};

}  // namespace ZEL
