/*
 * Tests HashMap, which puts a one-byte key into bucket key % bucketCount and appends it to that
 * bucket's own array. An iterator is a bucket and a position in it, so iteration goes bucket by
 * bucket and by insertion order within each. The tests choose keys that collide, such as 0, 37 and
 * 74 with the default 37 buckets, to reach the paths for growth, lookup and reuse.
 * CountingAllocator makes the map's memory requests visible and can make them fail.
 */
#include "player/media/hash_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEL {
namespace {

// Collects the keys as int, so they compare with plain number lists and print as numbers when a
// check fails.
std::vector<int> keysInOrder(HashMap<int>& map) {
    std::vector<int> keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(BaseHashMap, KeysSharingABucketKeepInsertionOrder) {
    HashMap<int> map;
    EXPECT_EQ(map.bucketCount(), 37u);
    for (uint8_t key : {0, 37, 74}) {
        auto it = map.insert(key, key * 10);
        ASSERT_TRUE(it.isValid());
        EXPECT_EQ(it.bucket(), 0u);
    }
    auto found = map.find(74);
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(found.bucket(), 0u);
    EXPECT_EQ(found.position(), 2u);
    EXPECT_EQ(found.value(), 740);
    EXPECT_EQ(keysInOrder(map), (std::vector<int>{0, 37, 74}));
}

TEST(BaseHashMap, InsertKeepsTheFirstValueInsertOrAssignReplaces) {
    HashMap<int> map;
    EXPECT_TRUE(map.insert(5, 1).isValid());
    // A duplicate key is not stored, and the caller learns of it only from the invalid iterator;
    // the old value has to be looked up separately.
    auto again = map.insert(5, 2);
    EXPECT_FALSE(again.isValid());  // the not-found iterator
    EXPECT_EQ(again, HashMap<int>::Iterator());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(*map.findValue(5), 1);
    auto assigned = map.insertOrAssign(5, 3);
    ASSERT_TRUE(assigned.isValid());
    EXPECT_EQ(assigned.value(), 3);
    EXPECT_EQ(map.size(), 1u);
    map.insertOrAssign(6, 4);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(*map.findValue(6), 4);
}

TEST(BaseHashMap, IterationFollowsBucketOrder) {
    HashMap<int> map;
    for (uint8_t key : {3, 1, 2}) map.insert(key, key);
    EXPECT_EQ(keysInOrder(map), (std::vector<int>{1, 2, 3}));
    HashMap<int> wrap(nullptr, 4);  // 5 and 1 share bucket 1, after 0 and 4 in bucket 0
    for (uint8_t key : {5, 4, 1, 0}) wrap.insert(key, key);
    EXPECT_EQ(keysInOrder(wrap), (std::vector<int>{4, 0, 5, 1}));
    HashMap<int> empty;
    EXPECT_EQ(empty.begin(), empty.end());
    // The end iterator stands one past the last bucket, at position 0.
    EXPECT_EQ(empty.end().bucket(), 37u);
    EXPECT_EQ(empty.end().position(), 0u);
}

TEST(BaseHashMap, FindMissesAnswerNotFound) {
    HashMap<int> map;
    EXPECT_FALSE(map.find(1).isValid());  // empty map
    map.insert(1, 1);
    // 38 % 37 = 1, so the search reaches the bucket that holds key 1 and must compare the key
    // itself.
    EXPECT_FALSE(map.find(38).isValid());  // same bucket, other key
    EXPECT_FALSE(map.find(2).isValid());
    EXPECT_EQ(map.findValue(2), nullptr);
    EXPECT_EQ(map.value(HashMap<int>::Iterator()), nullptr);
    EXPECT_EQ(map.value(map.end()), nullptr);
    HashMap<int> other;
    EXPECT_EQ(other.value(map.find(1)), nullptr);  // another map's iterator
    EXPECT_EQ(*map.value(map.find(1)), 1);
}

TEST(BaseHashMap, ClearEntriesKeepsTheArraysForReuse) {
    HashMap<int> map;
    map.insert(0, 1);
    map.insert(37, 2);
    map.clearEntries();
    EXPECT_EQ(map.size(), 0u);
    for (int key = 0; key < 256; ++key) EXPECT_FALSE(map.find(key).isValid()) << key;
    EXPECT_EQ(map.begin(), map.end());
    // Key 74 falls into bucket 0, which held keys 0 and 37 before. It lands at position 0, so the
    // old entries no longer count.
    auto it = map.insert(74, 3);
    EXPECT_EQ(it.position(), 0u);
    EXPECT_EQ(keysInOrder(map), (std::vector<int>{74}));
}

TEST(BaseHashMap, ClearFreesEverythingAndTheMapCanBeFilledAgain) {
    HashMap<int> map;
    map.insert(1, 1);
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_FALSE(map.find(1).isValid());
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_TRUE(map.insert(1, 2).isValid());  // no crash on a cleared map
    EXPECT_EQ(*map.findValue(1), 2);
}

TEST(BaseHashMap, BucketCountsBelowTwoBecomeOne) {
    // With a single bucket every key collides, so iteration is plain insertion order and the
    // position equals the insertion index.
    for (uint64_t count : {0u, 1u}) {
        HashMap<int> map(nullptr, count);
        EXPECT_EQ(map.bucketCount(), 1u);
        for (uint8_t key : {9, 200, 0}) map.insert(key, key);
        EXPECT_EQ(keysInOrder(map), (std::vector<int>{9, 200, 0}));
        EXPECT_EQ(map.find(0).position(), 2u);
    }
}

// Counts live requests and can refuse.
struct CountingAllocator : MemoryAllocator {
    CountingAllocator() : MemoryAllocator("counting") {}
    // A refused request returns before the counters, so `live` and `requests` cover only requests
    // passed on to `inner`.
    void* allocate(uint64_t size, uint64_t alignment) override {
        if (refuse) return nullptr;
        ++live;
        ++requests;
        return inner.allocate(size, alignment);
    }
    void free(void* block) override {
        if (block) --live;
        inner.free(block);
    }
    MallocAllocator inner{"inner"};
    bool refuse = false;
    int live = 0;
    int requests = 0;
};

TEST(BaseHashMap, GrowsOneEntryAtATimeAndDropsRefusedAppends) {
    CountingAllocator a;
    {
        HashMap<int> map(&a);
        EXPECT_EQ(a.requests, 1);  // the bucket array
        map.insert(0, 0);
        map.insert(37, 1);
        map.insert(74, 2);
        // One bucket array plus three appends makes 4 requests. Each append moves the entries to a
        // new array and frees the old one, which is why only two blocks are live.
        EXPECT_EQ(a.requests, 4);  // one new array per append into a full bucket
        EXPECT_EQ(a.live, 2);      // bucket array and bucket 0's entries
        a.refuse = true;
        // Key 111 = 3 x 37 also belongs in bucket 0, whose array is full with three entries. The
        // append needs a new array, is refused, and leaves the old entries untouched.
        EXPECT_FALSE(map.insert(111, 3).isValid());
        EXPECT_EQ(map.size(), 3u);
        EXPECT_EQ(keysInOrder(map), (std::vector<int>{0, 37, 74}));
        map.clearEntries();
        // Succeeds while the allocator still refuses, because clearEntries left bucket 0 with room
        // for three entries.
        EXPECT_TRUE(map.insert(111, 3).isValid());  // reuses the kept array
        a.refuse = false;
    }
    // The inner scope has destroyed the map by now, so any block still live would be a leak.
    EXPECT_EQ(a.live, 0);
}

TEST(BaseHashMap, HoldsRecordsWithOwnedMembers) {
    struct Record {
        std::string name;
        float gain;
    };
    HashMap<Record> map;
    // 100 keys over 37 buckets put three records in buckets 0 to 25 and two in the rest, so
    // records with a std::string are moved to bigger arrays many times.
    for (int i = 0; i < 100; ++i) {
        map.insert(static_cast<uint8_t>(i), Record{"track" + std::to_string(i), i * 0.5f});
    }
    EXPECT_EQ(map.size(), 100u);
    EXPECT_EQ(map.findValue(74)->name, "track74");
    EXPECT_EQ(map.findValue(37)->gain, 18.5f);
    map.insertOrAssign(74, Record{"replaced", 0});
    EXPECT_EQ(map.findValue(74)->name, "replaced");
    // ASan checks that growth and clearing destroy every record exactly once.
    map.clearEntries();
    map.insert(1, Record{"again", 1});
    EXPECT_EQ(map.size(), 1u);
}

}  // namespace
}  // namespace ZEL
