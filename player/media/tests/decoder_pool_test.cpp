// The process-wide decoder pool: two places, released decoders keep theirs until destroyAll.
#include "player/media/decoder_pool.h"

#include <gtest/gtest.h>

#include "player/base/memory_allocator.h"
#include "player/media/video_decoder.h"

namespace ZEL {
namespace {

// The tests install a factory whose decoders count their own destruction here, then drive the pool
// through its static calls and compare the counts. The pool outlives each test, so the fixture
// empties it afterwards; decoders left behind would take places from the next test.
int gDestroyed = 0;
class CountingDecoder : public VideoDecoderNull {
public:
    ~CountingDecoder() override { ++gDestroyed; }
};
VideoDecoder* makeCounting(const MediaFormat*) {
    return createObject<CountingDecoder>(currentAllocator());
}

class DecoderPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous test's TearDown destroys decoders after its last check, which raises the
        // count again.
        gDestroyed = 0;
        DecoderPool::setFactory(makeCounting);
    }
    void TearDown() override {
        DecoderPool::destroyAll();
        DecoderPool::setFactory(nullptr);
    }
};

TEST_F(DecoderPoolTest, HandsOutAtMostTwoDecoders) {
    VideoDecoder* a = DecoderPool::acquire(nullptr);
    VideoDecoder* b = DecoderPool::acquire(nullptr);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(DecoderPool::acquire(nullptr), nullptr);  // a third video stream gets none
}

TEST_F(DecoderPoolTest, ReleasedDecoderCountsUntilDestroyAll) {
    VideoDecoder* a = DecoderPool::acquire(nullptr);
    DecoderPool::acquire(nullptr);
    DecoderPool::release(a);
    EXPECT_EQ(DecoderPool::activeCount(), 1);
    EXPECT_EQ(DecoderPool::pendingCount(), 1);
    // One active and one pending decoder fill both places, so the release alone made no room.
    EXPECT_EQ(DecoderPool::acquire(nullptr), nullptr);
    DecoderPool::release(a);  // a second release keeps one pending entry
    EXPECT_EQ(DecoderPool::pendingCount(), 1);
    DecoderPool::destroyAll();
    // The decoder never released is destroyed too: 1 active + 1 pending = 2.
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_EQ(DecoderPool::activeCount() + DecoderPool::pendingCount(), 0);
    EXPECT_NE(DecoderPool::acquire(nullptr), nullptr);
}

TEST_F(DecoderPoolTest, DestroyAllOnEmptyPoolDoesNothing) {
    DecoderPool::destroyAll();
    EXPECT_EQ(gDestroyed, 0);
}

}  // namespace
}  // namespace ZEL
