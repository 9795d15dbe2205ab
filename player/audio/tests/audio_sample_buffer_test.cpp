// The renderer's sample ring: capacity, all-or-nothing writes, wrap order, short reads and the
// metadata change points that the reader passes.
#include "player/audio/audio_sample_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>
#include <vector>

#include "player/audio/tests/audio_test_support.h"

namespace {

using audiotest::MetadataMap;
using ZEL::AudioSampleBuffer;

struct CountingObserver : ZEL::AudioSampleBufferObserver {
    void onMetadataAvailable() override { ++calls; }
    int calls = 0;
};

std::vector<int16_t> ramp(size_t n, int16_t from = 0) {
    std::vector<int16_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

TEST(AudioSampleBuffer, HoldsFiveSecondsOfTheInputFormat) {
    AudioSampleBuffer b;
    ASSERT_EQ(b.init(2, 48000), 0);
    EXPECT_EQ(b.capacity(), 480000u);
    ASSERT_EQ(b.init(6, 44100), 0);
    EXPECT_EQ(b.capacity(), 1323000u);
    EXPECT_TRUE(b.hasRoomFor(1323000));
    EXPECT_FALSE(b.hasData());
}

TEST(AudioSampleBuffer, WriteIsAllOrNothing) {
    AudioSampleBuffer b;
    b.init(1, 1000);  // 5000 samples
    const auto data = ramp(5000);
    EXPECT_TRUE(b.write(data.data(), 5000));
    EXPECT_FALSE(b.hasRoomFor(1));
    EXPECT_FALSE(b.write(data.data(), 1));
    EXPECT_FALSE(b.writeSilence(1));
    EXPECT_EQ(b.totalWritten(), 5000u);
    std::vector<int16_t> out(5000);
    uint64_t got = 0;
    EXPECT_EQ(b.read(5000, out.data(), &got), ZEL::kSampleReadOk);
    EXPECT_EQ(got, 5000u);
    EXPECT_EQ(out, data);
}

TEST(AudioSampleBuffer, WrapKeepsSampleOrder) {
    AudioSampleBuffer b;
    b.init(1, 1000);  // 5000 samples
    std::vector<int16_t> out(5000);
    uint64_t got = 0;
    const auto first = ramp(4000);
    ASSERT_TRUE(b.write(first.data(), 4000));
    ASSERT_EQ(b.read(3500, out.data(), &got), ZEL::kSampleReadOk);
    // 3000 more: 1000 to the end of the array, 2000 from its start.
    const auto second = ramp(3000, 4000);
    ASSERT_TRUE(b.write(second.data(), 3000));
    ASSERT_EQ(b.read(3500, out.data(), &got), ZEL::kSampleReadOk);
    ASSERT_EQ(got, 3500u);
    for (int i = 0; i < 3500; ++i) ASSERT_EQ(out[i], 3500 + i) << i;
    EXPECT_FALSE(b.hasData());
}

TEST(AudioSampleBuffer, ShortReadDeliversWhatThereIs) {
    AudioSampleBuffer b;
    b.init(2, 48000);
    std::vector<int16_t> out(1024, -1);
    uint64_t got = 99;
    EXPECT_EQ(b.read(1024, out.data(), &got), ZEL::kSampleReadShort);
    EXPECT_EQ(got, 0u);
    const auto data = ramp(300);
    b.write(data.data(), 300);
    EXPECT_EQ(b.read(1024, out.data(), &got), ZEL::kSampleReadShort);
    EXPECT_EQ(got, 300u);
    EXPECT_EQ(out[299], 299);
    EXPECT_EQ(out[300], -1);
}

TEST(AudioSampleBuffer, SilenceAndDrainKeepTheCounts) {
    AudioSampleBuffer b;
    uint64_t count = 7;
    EXPECT_EQ(b.drainAll(&count), ZEL::kSampleReadOk);  // before init: nothing
    EXPECT_EQ(count, 7u);
    b.init(2, 48000);
    ASSERT_TRUE(b.writeSilence(2048));
    EXPECT_EQ(b.drainAll(&count), ZEL::kSampleReadOk);
    EXPECT_EQ(count, 2048u);
    EXPECT_EQ(b.totalDiscarded(), 2048u);
    EXPECT_EQ(b.totalRead(), 2048u);
    EXPECT_TRUE(b.hasRoomFor(b.capacity()));
}

TEST(AudioSampleBuffer, FirstAcceptedMapNotifiesOnce) {
    AudioSampleBuffer b;
    CountingObserver o;
    b.addObserver(&o);
    b.init(2, 48000);
    ZEL::AudioMetadataMap empty(ZEL::currentAllocator());
    b.addMetadataChange(&empty, 0);
    EXPECT_EQ(o.calls, 0);
    EXPECT_EQ(b.currentMetadata(), nullptr);
    // A record of no known kind records nothing.
    {
        MetadataMap m = MetadataMap::definedLayout(2);
        ZEL::AudioMetadataContainer unknown;
        ZEL::AudioMetadataMap odd(ZEL::currentAllocator());
        odd.insert(0, &unknown);
        b.addMetadataChange(&odd, 0);
        EXPECT_EQ(b.changeCount(), 0u);
        b.addMetadataChange(m.get(), 0);
    }
    EXPECT_EQ(o.calls, 1);
    ASSERT_NE(b.currentMetadata(), nullptr);
    // The ring holds its own copy: the caller's map is gone.
    EXPECT_EQ((*b.currentMetadata()->findValue(0))->channelLayout().definedLayout, 2);
    MetadataMap second = MetadataMap::definedLayout(5);
    b.addMetadataChange(second.get(), 1000000);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(b.changeCount(), 2u);
}

TEST(AudioSampleBuffer, ReadReportsCrossingOfChangePoints) {
    AudioSampleBuffer b;
    b.init(2, 48000);
    MetadataMap first = MetadataMap::definedLayout(2);
    MetadataMap second = MetadataMap::definedLayout(5);
    b.addMetadataChange(first.get(), 0);
    b.addMetadataChange(second.get(), 1000000);  // 1 s: position 96000
    const auto data = ramp(1024);
    std::vector<int16_t> out(1024);
    uint64_t got = 0;
    std::vector<int> results;
    while (b.totalRead() < 96000 + 2048) {
        ASSERT_TRUE(b.write(data.data(), 1024));
        const uint64_t before = b.totalRead();
        const int r = b.read(1024, out.data(), &got);
        if (b.totalRead() <= 96000) {
            // Still inside the first change point's range: every read reports, index stays.
            EXPECT_EQ(r, ZEL::kSampleReadCrossedChange) << b.totalRead();
            EXPECT_EQ((*b.currentMetadata()->findValue(0))->channelLayout().definedLayout, 2);
        } else if (before <= 96000) {
            EXPECT_EQ(r, ZEL::kSampleReadCrossedChange);
            EXPECT_EQ((*b.currentMetadata()->findValue(0))->channelLayout().definedLayout, 5);
        } else {
            EXPECT_EQ(r, ZEL::kSampleReadOk);
        }
    }
}

TEST(AudioSampleBuffer, MapWithoutKeyZeroIsJudgedByItsFirstEntry) {
    AudioSampleBuffer b;
    CountingObserver o;
    b.addObserver(&o);
    b.init(2, 48000);
    ZEL::AudioChannelLayout r;
    r.index = 3;
    r.speakerPosition = 2;
    ZEL::AudioMetadataContainer c;
    c.setChannelLayout(r);
    ZEL::AudioMetadataMap map(ZEL::currentAllocator());
    map.insert(3, &c);
    b.addMetadataChange(&map, 0);
    EXPECT_EQ(o.calls, 1);
    ASSERT_NE(b.currentMetadata(), nullptr);
    EXPECT_NE(b.currentMetadata()->findValue(3), nullptr);
}

}  // namespace

namespace {

// A flush begins the next run and empties the ring in one step; sound of the run before it,
// written by a decoder held up between its own check of the run and its write, is refused, and
// what is read says which run it belongs to.
TEST(AudioSampleBuffer, SoundOfAnEndedRunIsRefused) {
    AudioSampleBuffer b;
    ASSERT_EQ(b.init(2, 1000), 0);
    uint64_t none = 0;
    ASSERT_EQ(b.startRun(4, &none), ZEL::kSampleReadOk);
    EXPECT_EQ(none, 0u);
    const std::vector<int16_t> old = ramp(100), fresh = ramp(60, 1000);
    ASSERT_EQ(b.writeInRun(4, old.data(), old.size()), ZEL::kSampleWritten);
    uint64_t dropped = 0;
    ASSERT_EQ(b.startRun(5, &dropped), ZEL::kSampleReadOk);
    EXPECT_EQ(dropped, 100u);
    EXPECT_EQ(b.writeInRun(4, old.data(), old.size()), ZEL::kSampleWriteStale);
    EXPECT_EQ(b.writeInRun(4, nullptr, 10), ZEL::kSampleWriteStale);
    EXPECT_FALSE(b.hasData());
    ASSERT_EQ(b.writeInRun(5, fresh.data(), fresh.size()), ZEL::kSampleWritten);
    ASSERT_EQ(b.writeInRun(5, nullptr, 20), ZEL::kSampleWritten);  // silence
    std::vector<int16_t> out(100, -1);
    uint64_t got = 0, run = 0;
    b.read(out.size(), out.data(), &got, &run);
    ASSERT_EQ(got, 80u);
    EXPECT_EQ(run, 5u);
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), out.begin()));
    EXPECT_EQ(std::count(out.begin() + 60, out.begin() + 80, 0), 20);
    // All or nothing, as write.
    const std::vector<int16_t> tooMuch(b.capacity() + 1, 7);
    EXPECT_EQ(b.writeInRun(5, tooMuch.data(), tooMuch.size()), ZEL::kSampleWriteFull);
}

// A new run begun while the writer or the reader stands inside its copy (a busy machine can stop
// the audio thread there for seconds) does not wait for it: the writer's copy, of the run
// before, is not published, and the reader's is read again, from the new run. Both copies used
// to hold the ring's lock, which the new run took.
TEST(AudioSampleBuffer, ANewRunNeitherWaitsForACopyUnderWayNorLetsItThrough) {
    // A new run that waits for the copy ends with the hold, and fails; it does not hang.
    constexpr int kHoldAtMostMs = 10000;
    constexpr double kAtOnceMs = 1000.0;  // generous for a loaded machine
    audiotest::AudioThreadGate gate;
    AudioSampleBuffer b;
    ASSERT_EQ(b.init(2, 1000), 0);
    uint64_t count = 0;
    b.startRun(1, &count);
    const std::vector<int16_t> old = ramp(100), fresh = ramp(60, 1000);
    auto startRunTimed = [&](uint64_t run, uint64_t* dropped) {
        const auto t0 = std::chrono::steady_clock::now();
        b.startRun(run, dropped);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
            .count();
    };

    gate.arm(ZEL::AudioPassPoint::kRingWriteCopied, kHoldAtMostMs);
    auto writer =
        std::async(std::launch::async, [&] { return b.writeInRun(1, old.data(), old.size()); });
    ASSERT_TRUE(gate.waitHeld());
    uint64_t dropped = 0;
    double ms = startRunTimed(2, &dropped);
    EXPECT_TRUE(gate.held()) << "the new run waited " << ms << " ms for the writer's copy";
    EXPECT_LT(ms, kAtOnceMs);
    EXPECT_EQ(dropped, 0u);  // nothing was published yet
    gate.release();
    EXPECT_EQ(writer.get(), ZEL::kSampleWriteStale);
    EXPECT_FALSE(b.hasData()) << "the copy of the run before was published";

    ASSERT_EQ(b.writeInRun(2, old.data(), old.size()), ZEL::kSampleWritten);
    std::vector<int16_t> out(200, -1);
    uint64_t got = 0, run = 0;
    gate.arm(ZEL::AudioPassPoint::kRingReadCopied, kHoldAtMostMs);
    auto reader =
        std::async(std::launch::async, [&] { return b.read(out.size(), out.data(), &got, &run); });
    ASSERT_TRUE(gate.waitHeld());
    ms = startRunTimed(3, &dropped);
    EXPECT_TRUE(gate.held()) << "the new run waited " << ms << " ms for the reader's copy";
    EXPECT_LT(ms, kAtOnceMs);
    EXPECT_EQ(dropped, 100u);
    ASSERT_EQ(b.writeInRun(3, fresh.data(), fresh.size()), ZEL::kSampleWritten);
    gate.release();
    EXPECT_EQ(reader.get(), ZEL::kSampleReadShort);
    ASSERT_EQ(got, fresh.size()) << "the reader took sound of the run before";
    EXPECT_EQ(run, 3u);
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), out.begin()));
    EXPECT_EQ(b.totalRead(), 160u);  // 100 discarded, 60 read
    EXPECT_FALSE(gate.timedOut());
}

}  // namespace

namespace {

// Stops a thread at one pass point after another: stopAt arms the first, moveOn lets the stopped
// thread go on and arms the next (in one step, so the thread cannot pass it unseen).
class StepGate {
public:
    // A stop ends by itself after this long, so that a failed test ends rather than hangs.
    static constexpr int kStopAtMostMs = 20000;

    StepGate() { ZEL::setAudioPassHook(&StepGate::hook, this); }
    ~StepGate() {
        moveOn();
        ZEL::setAudioPassHook(nullptr, nullptr);
    }
    void stopAt(ZEL::AudioPassPoint point) {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        point_ = point;
    }
    // True once a thread stands at the armed point.
    bool waitStopped() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(kStopAtMostMs),
                                 [this] { return stopped_; });
    }
    // Lets the stopped thread go on; with a point, arms it first.
    void moveOn() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        stopped_ = false;
        ++moves_;
        changed_.notify_all();
    }
    void moveOn(ZEL::AudioPassPoint next) {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
        point_ = next;
        stopped_ = false;
        ++moves_;
        changed_.notify_all();
    }

private:
    static void hook(void* self, ZEL::AudioPassPoint point) {
        auto* gate = static_cast<StepGate*>(self);
        std::unique_lock<std::mutex> lock(gate->mutex_);
        if (!gate->armed_ || point != gate->point_) return;
        gate->armed_ = false;
        gate->stopped_ = true;
        gate->changed_.notify_all();
        const uint64_t move = gate->moves_;
        gate->changed_.wait_for(lock, std::chrono::milliseconds(kStopAtMostMs),
                                [gate, move] { return gate->moves_ != move; });
        gate->stopped_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    ZEL::AudioPassPoint point_ = ZEL::AudioPassPoint::kRingReadFound;
    bool stopped_ = false;
    uint64_t moves_ = 0;
};

// Samples that say where they were written: first, first + 1, ...
std::vector<int16_t> stamped(int first, size_t n) {
    return ramp(n, static_cast<int16_t>(first));
}

// The reader finds where its read begins and is stopped before it notes it; a flush discards
// the ring and the writer fills it again. When the reader notes its start, two rings behind the
// written end, the writer must still find the ring full: the room it used to take from that
// note wrapped round and let a write in over sound not yet read, which the reader then got in
// place of the sound written before it.
TEST(AudioSampleBuffer, AReadStartNotedLateLetsNoWriteOverUnreadSound) {
    AudioSampleBuffer b;
    ASSERT_EQ(b.init(1, 1000), 0);  // 5000 samples
    uint64_t count = 0;
    b.startRun(1, &count);
    ASSERT_EQ(b.writeInRun(1, stamped(1, 5000).data(), 5000), ZEL::kSampleWritten);

    StepGate gate;
    gate.stopAt(ZEL::AudioPassPoint::kRingReadFound);
    std::vector<int16_t> out(1000, -1);
    uint64_t got = 0, run = 0;
    auto reader =
        std::async(std::launch::async, [&] { return b.read(out.size(), out.data(), &got, &run); });
    ASSERT_TRUE(gate.waitStopped());
    uint64_t dropped = 0;
    b.startRun(2, &dropped);
    EXPECT_EQ(dropped, 5000u);
    ASSERT_EQ(b.writeInRun(2, stamped(5001, 5000).data(), 5000), ZEL::kSampleWritten);
    gate.moveOn(ZEL::AudioPassPoint::kRingReadNoted);
    ASSERT_TRUE(gate.waitStopped());
    EXPECT_EQ(b.writeInRun(2, stamped(10001, 500).data(), 500), ZEL::kSampleWriteFull)
        << "a write into a full ring was accepted";
    gate.moveOn();
    EXPECT_EQ(reader.get(), ZEL::kSampleReadOk);
    ASSERT_EQ(got, 1000u);
    EXPECT_EQ(run, 2u);
    EXPECT_EQ(out, stamped(5001, 1000)) << "the reader got " << out[0] << "... for 5001...";
    // The rest of the run, in order, and the counts add up.
    std::vector<int16_t> rest(4000, -1);
    EXPECT_EQ(b.read(rest.size(), rest.data(), &got, &run), ZEL::kSampleReadOk);
    EXPECT_EQ(rest, stamped(6001, 4000));
    EXPECT_EQ(b.totalWritten(), 10000u);
    EXPECT_EQ(b.totalDiscarded(), 5000u);
    EXPECT_EQ(b.totalRead(), 10000u);
}

// The ends of the ring keep only the low 16 bits of a run. A writer held inside its copy while
// exactly 65,536 new runs begin (nothing is written meanwhile) finds the end it loaded back as
// it was, and its compare-and-swap published sound of run 1 into run 65,537, which the reader
// then reported as that run's. A writer held before its write as long passed the check of its
// run. Both are refused; the counts stay those of the sound written.
TEST(AudioSampleBuffer, AWriteHeldWhileTheRunTagComesRoundIsRefused) {
    constexpr uint64_t kTagTurn = 65536;
    constexpr int kHoldAtMostMs = 60000;  // 65,536 runs take milliseconds, longer under TSAN
    AudioSampleBuffer b;
    ASSERT_EQ(b.init(1, 1000), 0);
    uint64_t count = 0;
    b.startRun(1, &count);
    audiotest::AudioThreadGate gate;
    gate.arm(ZEL::AudioPassPoint::kRingWriteCopied, kHoldAtMostMs);
    const std::vector<int16_t> old = stamped(1, 100), fresh = stamped(101, 60);
    auto writer =
        std::async(std::launch::async, [&] { return b.writeInRun(1, old.data(), old.size()); });
    ASSERT_TRUE(gate.waitHeld());
    for (uint64_t r = 2; r <= 1 + kTagTurn; ++r) b.startRun(r, &count);
    gate.release();
    EXPECT_EQ(writer.get(), ZEL::kSampleWriteStale);
    EXPECT_FALSE(gate.timedOut());
    EXPECT_FALSE(b.hasData()) << "sound of run 1 was published in run " << 1 + kTagTurn;
    EXPECT_EQ(b.writeInRun(1, old.data(), old.size()), ZEL::kSampleWriteStale);

    ASSERT_EQ(b.writeInRun(1 + kTagTurn, fresh.data(), fresh.size()), ZEL::kSampleWritten);
    std::vector<int16_t> out(200, -1);
    uint64_t got = 0, run = 0;
    b.read(out.size(), out.data(), &got, &run);
    ASSERT_EQ(got, fresh.size());
    EXPECT_EQ(run, 1 + kTagTurn);
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), out.begin())) << out[0];
    EXPECT_EQ(b.totalWritten(), fresh.size());
    EXPECT_EQ(b.totalRead(), fresh.size());
    EXPECT_EQ(b.totalDiscarded(), 0u);
}

// Run 65,536 begins a new turn of the run tags, and the ring skips a position that holds no
// sound. The change points keep their sample positions: the reader still stands in the first
// point's range when it has taken exactly 96,000 samples (1 s of stereo at 48 kHz).
TEST(AudioSampleBuffer, ChangePointsKeepTheirSamplePositionsWhenARunSkipsAPosition) {
    AudioSampleBuffer b;
    ASSERT_EQ(b.init(2, 48000), 0);
    uint64_t count = 0;
    b.startRun(65535, &count);
    b.startRun(65536, &count);
    MetadataMap first = MetadataMap::definedLayout(2);
    MetadataMap second = MetadataMap::definedLayout(5);
    b.addMetadataChange(first.get(), 0);
    b.addMetadataChange(second.get(), 1000000);  // 1 s: position 96000
    const auto data = ramp(1000);
    std::vector<int16_t> out(1000);
    uint64_t got = 0;
    while (b.totalRead() < 96000 + 2000) {
        ASSERT_TRUE(b.write(data.data(), data.size()));
        b.read(out.size(), out.data(), &got);
        ASSERT_EQ(got, out.size());
        EXPECT_EQ((*b.currentMetadata()->findValue(0))->channelLayout().definedLayout,
                  b.totalRead() <= 96000 ? 2 : 5)
            << b.totalRead();
    }
}

}  // namespace
