// The playback clock against a hand-stepped time source and a scripted audio input.
#include "player/media/synchronizer.h"

#include <gtest/gtest.h>

namespace ZEL {
namespace {

uint64_t gNowUs = 1000000;
uint64_t fakeNow() {
    return gNowUs;
}

class FakeAudioInput : public AudioInput {
public:
    bool ready = true;
    bool metadata = true;
    int inputState = kAudioRunning;
    int64_t position = 0;
    int initAac(uint8_t, const uint8_t*, uint64_t) override { return 0; }
    int initPcm(uint8_t, int, int) override { return 0; }
    int initSpatial(uint8_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t) override {
        return 0;
    }
    int close() override { return 0; }
    bool addMetadataChange(uint8_t, const AudioMetadataMap*) override { return true; }
    int pushPacket(uint8_t, TrellanMediaPacket*) override { return 0; }
    void setState(int s) override { inputState = s; }
    int state() override { return inputState; }
    int flush() override { return 0; }
    void addObserver(AudioInputBufferObserver*) override {}
    void removeObserver(AudioInputBufferObserver*) override {}
    bool isReady() override { return ready; }
    bool hasMetadata() override { return metadata; }
    int64_t outputPosition() override { return position; }
};

class SynchronizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNowUs = 1000000;
        Synchronizer::setTimeSource(fakeNow);
    }
    void TearDown() override { Synchronizer::setTimeSource(nullptr); }
    void advance(int64_t us) { gNowUs += us; }
    Synchronizer clock;
};

TEST_F(SynchronizerTest, FreshClockReadsZeroAndIsDue) {
    EXPECT_EQ(clock.currentTime(), 0);
    int64_t wait = -7;
    EXPECT_TRUE(clock.isDue(&wait));
    EXPECT_EQ(wait, -7);  // no frame shown: the wait is not written
}

TEST_F(SynchronizerTest, SetTimeWhileStoppedJumpsAndMakesTheFrameDue) {
    clock.setTime(5000000);
    EXPECT_EQ(clock.currentTime(), 5000000);
    advance(300000);  // a stopped clock does not move
    EXPECT_EQ(clock.currentTime(), 5000000);
    EXPECT_TRUE(clock.isDue(nullptr));
}

TEST_F(SynchronizerTest, NextFrameBecomesDueOneRefreshBeforeTheShownFrameEnds) {
    clock.start(false);
    const int64_t s = 0;
    clock.frameShown(s, 33333);
    // Due once now >= S + 33333 - 16666 + 1, i.e. the wait drops below 16666.
    struct Case {
        int64_t nowUs;
        bool due;
        int64_t wait;
    };
    const Case cases[] = {
        {0, false, 33333},     {16666, false, 16667},
        {16667, false, 16666}, {16668, true, 0},  // wait 16665: within one refresh
        {40000, true, 0},
    };
    const uint64_t origin = gNowUs;
    for (const Case& c : cases) {
        gNowUs = origin + c.nowUs;
        int64_t wait = -1;
        EXPECT_EQ(clock.isDue(&wait), c.due) << c.nowUs;
        EXPECT_EQ(wait, c.wait) << c.nowUs;
    }
}

TEST_F(SynchronizerTest, TimerRunsOnlyWhileStarted) {
    clock.setTime(1000000);
    clock.start(false);
    advance(250000);
    EXPECT_EQ(clock.currentTime(), 1250000);
    clock.pause();
    advance(500000);
    EXPECT_EQ(clock.currentTime(), 1250000);
    clock.pause();  // twice: no change
    EXPECT_EQ(clock.currentTime(), 1250000);
    clock.start(false);
    clock.start(false);  // while running: no restart
    advance(100000);
    EXPECT_EQ(clock.currentTime(), 1350000);
}

TEST_F(SynchronizerTest, SetTimeWhileRunningRestartsFromTheNewTime) {
    clock.start(false);
    advance(700000);
    clock.setTime(9000000);
    EXPECT_EQ(clock.currentTime(), 9000000);
    advance(40000);
    EXPECT_EQ(clock.currentTime(), 9040000);
}

TEST_F(SynchronizerTest, WaitsForTheAudioOutputBeforeShowingFrames) {
    FakeAudioInput audio;
    clock.setAudioInput(&audio);
    clock.start(true);
    advance(200000);
    EXPECT_FALSE(clock.isDue(nullptr));
    EXPECT_EQ(clock.currentTime(), 0);  // timer still stopped
    clock.onOutputLatency(16666);
    EXPECT_TRUE(clock.isDue(nullptr));
    advance(16666);
    EXPECT_EQ(clock.currentTime(), 0);  // latency subtracted
    advance(10000);
    EXPECT_EQ(clock.currentTime(), 10000);
}

TEST_F(SynchronizerTest, LatencyLargerThanElapsedReadsZero) {
    FakeAudioInput audio;
    audio.ready = false;  // not audio driven
    clock.setAudioInput(&audio);
    clock.onOutputLatency(50000);
    clock.start(false);
    advance(20000);
    EXPECT_EQ(clock.currentTime(), 0);
}

TEST_F(SynchronizerTest, SnapsToTheOutputPositionOnceASecond) {
    FakeAudioInput audio;
    clock.setAudioInput(&audio);
    clock.start(false);
    audio.position = 1000000;
    advance(1200000);  // timer says 1.2 s, the output played 1.0 s
    EXPECT_EQ(clock.currentTime(), 1000000);
    audio.position = 1100000;
    advance(100000);  // within the second: follows the timer from the last snap
    EXPECT_EQ(clock.currentTime(), 1100000);
}

TEST_F(SynchronizerTest, DriftDoesNotCarryOverToTheNextFile) {
    {
        FakeAudioInput audio;
        Synchronizer first;
        first.setAudioInput(&audio);
        first.start(false);
        audio.position = 0;
        advance(2000000);
        EXPECT_EQ(first.currentTime(), 0);  // measured drift: 2 s
        first.setAudioInput(nullptr);
    }
    Synchronizer second;  // a file without audio
    second.start(false);
    advance(500000);
    EXPECT_EQ(second.currentTime(), 500000);
}

}  // namespace
}  // namespace ZEL
