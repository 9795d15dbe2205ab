// The router base with a small consumer: blocks pulled whole, queued up to the limit, and the
// position following only what the consumer gives back as played.
#include "player/audio/audio_router.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ZEL::AudioRouter;

// Runs the router base through one playback sequence against a renderer that hands out a counting
// ramp, and only as many samples as the test has granted. The consumer records each block before
// queueing it, so the test can compare what was pulled with what is queued. Nothing is pulled
// until blocks are allocated and the output is ready, and queue room returns through returnBlock.
class StubRenderer : public ZEL::AudioRenderer {
public:
    int configure(uint8_t, int, int) override { return 0; }
    int disableOutput() override { return 0; }
    // A short read still succeeds: with 100 available and 1024 asked, it writes 100 and returns 0.
    // Only an empty read returns 2.
    int readInt16(uint64_t count, int16_t* buffer, uint64_t* written) override {
        const uint64_t n = count < available ? count : available;
        for (uint64_t i = 0; i < n; ++i) buffer[i] = int16_t(next++);
        available -= n;
        *written = n;
        return n ? 0 : 2;
    }
    int readFloat(uint64_t, float*, uint64_t* written) override {
        *written = 0;
        return 4;
    }
    void publishOutputLatency() override {}
    int setOutputLatency(uint64_t) override { return 0; }
    bool setVolume(double) override { return false; }
    int outputSampleRate() override { return 48000; }
    ZEL::AudioInput* inputBuffer() override { return nullptr; }
    void setHeadOrientation(const VEK::Quaternion*) override {}
    uint64_t available = 0;
    int next = 0;
};

class QueueingRouter : public AudioRouter {
public:
    QueueingRouter() : AudioRouter(8, 3) {}
    void onSamplesAvailable() override { pullBlocks(); }
    void onFlush() override {}
    std::vector<std::vector<int16_t>> consumed;
    float format = 0;
    int stateSets = 0;

protected:
    // The value is the length of one frame in microseconds, about 20.83 at 48000 Hz.
    void onFormat(float us) override { format = us; }
    bool consumeBlock(Block* block, uint64_t samples) override {
        // Copied, so the record does not depend on the block once it is queued.
        consumed.emplace_back(block->samples, block->samples + samples);
        return queueBlock(block);
    }
    void setRouterState(int state) override {
        ++stateSets;
        storeRouterState(state);
    }
};

TEST(AudioRouter, PullsWholeBlocksUpToTheQueueLimit) {
    StubRenderer renderer;
    QueueingRouter router;
    router.attach(&renderer);
    EXPECT_FALSE(router.pullBlocks());  // no blocks yet
    router.allocateBlocks(1024);
    EXPECT_EQ(router.freeCount(), 8u);
    // Enough for nine full blocks, so the queue limit ends the pull, not the supply.
    renderer.available = 10000;
    EXPECT_FALSE(router.pullBlocks());  // state 0: nothing is pulled
    router.onOutputReady();
    EXPECT_FLOAT_EQ(router.format, 1000000.0f / 48000.0f);
    EXPECT_EQ(router.routerState(), AudioRouter::kStateRunning);
    EXPECT_TRUE(router.pullBlocks());
    ASSERT_EQ(router.consumed.size(), 3u);  // at most three queued
    EXPECT_EQ(router.consumed[1][0], 1024);
    EXPECT_EQ(router.queuedCount(), 3u);
    EXPECT_EQ(router.playbackPosition(), 0);
    router.returnBlock(true);
    router.returnBlock(false);  // dropped, not played
    // 1024 samples = 512 stereo frames played.
    EXPECT_EQ(router.playbackPosition(), int64_t(512 * (1000000.0f / 48000.0f)));
    // Replaces the 6928 samples left over. One block is still queued, leaving room for two, but
    // 100 samples make only one.
    renderer.available = 100;
    EXPECT_TRUE(router.pullBlocks());
    ASSERT_EQ(router.consumed.size(), 4u);
    EXPECT_EQ(router.consumed[3].size(), 100u);  // a short read still makes a block
    router.pause();
    renderer.available = 5000;
    // Frees queue room, so with samples available too, only the pause can stop the next pull.
    router.returnBlock(true);
    router.consumed.clear();
    router.pullBlocks();
    EXPECT_TRUE(router.consumed.empty());  // paused: nothing pulled
    // One block is still queued here.
    router.reset();
    EXPECT_EQ(router.freeCount(), 0u);
    EXPECT_EQ(router.queuedCount(), 0u);
}

}  // namespace
