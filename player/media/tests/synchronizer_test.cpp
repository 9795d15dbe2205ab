// The playback clock against a hand-stepped time source and a scripted audio input.
#include "player/media/synchronizer.h"

#include <gtest/gtest.h>

#include "player/media/tests/fake_audio_input.h"

namespace ZEL {
namespace {

uint64_t gNowUs = 1000000;
uint64_t fakeNow() {
    return gNowUs;
}

class SynchronizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gNowUs = 1000000;
        Synchronizer::setTimeSource(fakeNow, true);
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
    audio.position = 16666;
    EXPECT_EQ(clock.currentTime(), 0);  // latency subtracted
    advance(10000);
    audio.position = 26666;
    EXPECT_EQ(clock.currentTime(), 10000);
}

// The output's one start report can come before the clock starts (it began pulling while the
// clock was stopped); the clock must run then instead of waiting for a report that never comes.
TEST_F(SynchronizerTest, AnOutputThatStartedBeforeTheClockStillLetsItRun) {
    FakeAudioInput audio;
    clock.setAudioInput(&audio);
    clock.onOutputLatency(0);
    clock.start(true);
    EXPECT_TRUE(clock.isDue(nullptr));
    advance(40000);
    audio.position = 40000;
    EXPECT_EQ(clock.currentTime(), 40000);
    advance(40000);
    audio.position = 80000;
    EXPECT_EQ(clock.currentTime(), 80000);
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
    clock.onOutputLatency(0);  // the output started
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
        first.onOutputLatency(0);  // the output started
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

// The output's position moves in device periods; the clock reads it on every read and runs on
// the timer between its steps, never ahead of it by more than the interpolation limit and never
// backwards.
TEST_F(SynchronizerTest, FollowsTheOutputPositionOnEveryRead) {
    FakeAudioInput audio;
    clock.setAudioInput(&audio);
    clock.setTime(2000000);
    clock.start(true);
    clock.onOutputLatency(0);
    struct Step {
        int64_t advanceUs;
        int64_t positionUs;
        int64_t expectUs;  // clock minus the base time
    };
    const Step steps[] = {
        {0, 0, 0},
        {3000, 0, 3000},          // between steps: the timer bridges
        {2000, 5000, 5000},       // a step: exactly the output's position
        {4000, 5000, 9000},       // a late step: the timer goes on bridging
        {1000, 10000, 10000},     // the step lands: back on the output's position
        {1000, 9000, 10000},      // a position behind the last read does not turn the clock back
        {50000, 9000, 34000},     // a stalled output holds the clock (9000 + the 25 ms limit)
        {40000, 100000, 100000},  // the output moves again: followed at once
    };
    for (const Step& step : steps) {
        advance(step.advanceUs);
        audio.position = step.positionUs;
        EXPECT_EQ(clock.currentTime() - 2000000, step.expectUs) << "position " << step.positionUs;
    }
    // A draining input still plays: followed to its end.
    audio.inputState = kAudioDraining;
    advance(5000);
    audio.position = 105000;
    EXPECT_EQ(clock.currentTime() - 2000000, 105000);
    // With the output stopped, the timer carries on from where the output had it.
    audio.inputState = kAudioStopped;
    advance(20000);
    EXPECT_EQ(clock.currentTime() - 2000000, 125000);
}

// An output that does not start (a busy machine keeps its thread from running) holds the clock
// half a second at most, whether the clock started on it or it joined the running clock late:
// the clock then runs on its own from where it stood, says once that the sound missed it, and a
// late start of that output does not take it back.
TEST_F(SynchronizerTest, AnOutputThatDoesNotStartHoldsTheClockHalfASecondAtMost) {
    FakeAudioInput audio;
    clock.setAudioInput(&audio);
    clock.setTime(3000000);
    clock.start(true);
    advance(Synchronizer::kMaxSoundWaitUs - 1);
    EXPECT_EQ(clock.currentTime(), 3000000);
    EXPECT_FALSE(clock.isDue(nullptr));
    EXPECT_FALSE(clock.takeSoundMissed());
    advance(1);
    // As a host's frame does: the time, then whether a picture is due.
    EXPECT_EQ(clock.currentTime(), 3000000);
    EXPECT_TRUE(clock.isDue(nullptr));
    EXPECT_TRUE(clock.takeSoundMissed());
    EXPECT_FALSE(clock.takeSoundMissed()) << "said twice";
    advance(200000);
    EXPECT_EQ(clock.currentTime(), 3200000);
    clock.onOutputLatency(0);  // the output of the missed sound starts after all
    advance(10000);
    EXPECT_EQ(clock.currentTime(), 3210000);

    // The sound placed again joins at 3.3 s; its output does not start either.
    advance(90000);
    clock.joinSound(3300000);
    const int64_t joinedUs = clock.currentTime();
    advance(Synchronizer::kMaxSoundWaitUs - 1);
    EXPECT_LE(clock.currentTime(), joinedUs + Synchronizer::kMaxInterpolationUs)
        << "followed an output that has not moved";
    EXPECT_FALSE(clock.takeSoundMissed());
    advance(1);
    const int64_t stoodUs = clock.currentTime();
    EXPECT_TRUE(clock.takeSoundMissed());
    advance(40000);
    EXPECT_EQ(clock.currentTime(), stoodUs + 40000);
}

// An output that starts in time is followed as before: no miss is said.
TEST_F(SynchronizerTest, AnOutputThatStartsInTimeIsNotMissed) {
    FakeAudioInput audio;
    clock.setAudioInput(&audio);
    clock.start(true);
    advance(Synchronizer::kMaxSoundWaitUs - 1000);
    clock.onOutputLatency(0);
    advance(Synchronizer::kMaxSoundWaitUs);
    audio.position = Synchronizer::kMaxSoundWaitUs;
    EXPECT_EQ(clock.currentTime(), Synchronizer::kMaxSoundWaitUs);
    EXPECT_FALSE(clock.takeSoundMissed());
}

// The output's reports take no lock: the clock's next reader takes them in, as if they had come
// just before it. The timer still counts from when the output said it started, not from when
// the clock next looked; a consumption while the clock stands waiting is no start.
TEST_F(SynchronizerTest, AReportTakenInLaterCountsFromWhenItCame) {
    FakeAudioInput audio;
    audio.inputState = kAudioStopped;  // its position is not followed: the timer alone runs
    clock.setAudioInput(&audio);
    clock.setTime(2000000);
    clock.start(true);
    advance(100000);
    clock.onSamplesConsumed(0);
    EXPECT_FALSE(clock.isDue(nullptr)) << "a consumption while the clock stood started it";
    clock.onOutputLatency(0);
    advance(30000);
    EXPECT_EQ(clock.currentTime(), 2030000);
    EXPECT_TRUE(clock.isDue(nullptr));
}

// Every start of the clock, a resume as well as a seek's start, waits for its output half a
// second at most: a resume whose output does not start (its thread starved) says the sound
// missed it and lets the pictures run on the timer from where the clock stood. One whose output
// starts, by its latency report or by its first consumption alone, is not missed. A resume used
// to hold the picture for as long as the output did not start.
TEST_F(SynchronizerTest, AResumeWaitsForItsOutputHalfASecondAtMost) {
    enum Start { kNone, kLatency, kConsumed };
    for (const Start started : {kNone, kLatency, kConsumed}) {
        SCOPED_TRACE(started);
        FakeAudioInput audio;
        Synchronizer clock;
        clock.setAudioInput(&audio);
        clock.start(true);
        clock.onOutputLatency(0);
        audio.position = 700000;
        advance(700000);
        ASSERT_EQ(clock.currentTime(), 700000);
        clock.pause();
        advance(1000000);
        clock.start(false);
        advance(10000);
        if (started == kLatency) clock.onOutputLatency(0);
        if (started == kConsumed) clock.onSamplesConsumed(0);
        advance(Synchronizer::kMaxSoundWaitUs - 10001);
        EXPECT_EQ(clock.isDue(nullptr), started != kNone);
        EXPECT_FALSE(clock.takeSoundMissed());
        advance(1);
        const int64_t stoodUs = clock.currentTime();
        EXPECT_TRUE(clock.isDue(nullptr));
        EXPECT_EQ(clock.takeSoundMissed(), started == kNone);
        if (started != kNone) continue;
        advance(40000);
        EXPECT_EQ(clock.currentTime(), stoodUs + 40000) << "the clock stood after the wait";
    }
}

TEST_F(SynchronizerTest, ResumeCarriesOnFromThePositionAtPause) {
    FakeAudioInput audio;
    clock.setAudioInput(&audio);
    clock.start(true);
    clock.onOutputLatency(0);
    audio.position = 700000;
    advance(700000);
    EXPECT_EQ(clock.currentTime(), 700000);
    clock.pause();
    advance(5000000);
    EXPECT_EQ(clock.currentTime(), 700000);
    clock.start(false);  // resume: the output goes on from 700 ms
    advance(5000);
    EXPECT_EQ(clock.currentTime(), 700000);  // first read: the output has not moved yet
    advance(5000);
    audio.position = 710000;
    EXPECT_EQ(clock.currentTime(), 710000);
}

TEST_F(SynchronizerTest, TheSoundsStartIsTheOrigin) {
    // A seek lands on a picture at 2000 ms; the first audio packet at or after it starts
    // 13 ms later, and the output's position 0 is that packet. At the start of a file the
    // encoder's priming plays before 0. An audio start seconds away (a track that begins
    // late) is not taken, nor one forgotten at a flush.
    struct Case {
        int64_t baseUs;
        int64_t audioStartUs;
        bool forgotten;
        int64_t expectOriginUs;
    };
    const Case cases[] = {
        {2000000, 2013000, false, 2013000}, {2000000, 1990000, false, 1990000},
        {0, -21333, false, -21333},         {2000000, 7000000, false, 2000000},
        {2000000, 2013000, true, 2000000},
    };
    for (const Case& c : cases) {
        FakeAudioInput audio;
        Synchronizer clock;
        clock.setAudioInput(&audio);
        clock.setTime(c.baseUs);
        clock.setAudioStartTime(c.audioStartUs);
        if (c.forgotten) clock.forgetAudioStartTime();
        clock.start(true);
        clock.onOutputLatency(0);
        advance(40000);
        audio.position = 40000;
        EXPECT_EQ(clock.currentTime(), c.expectOriginUs + 40000) << c.audioStartUs;
        clock.pause();
        EXPECT_EQ(clock.currentTime(), c.expectOriginUs + 40000) << c.audioStartUs;
    }
}

}  // namespace
}  // namespace ZEL
