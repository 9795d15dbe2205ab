// The player's default output over SDL: buffer size and start threshold, what it pulls, the
// play position with SDL's dummy driver (no clock of its own), its disk driver (exact bytes) and
// with no device at all (simulated from the clock).
#include "player/audio/sound_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/audio/tests/audio_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using ZEL::DSoundBackend;

// A renderer that hands out a running count (never 0, so that device silence cannot pass for
// it), up to a limit that the test moves.
class CountingRenderer : public ZEL::AudioRenderer {
public:
    int configure(uint8_t, int, int) override { return 0; }
    int disableOutput() override { return 0; }
    int readInt16(uint64_t count, int16_t* buffer, uint64_t* written) override {
        uint64_t n = 0;
        while (n < count && produced < limit.load()) {
            buffer[n++] = valueAt(produced++);
        }
        *written = n;
        ++reads;
        return n ? 0 : 2;
    }
    int readFloat(uint64_t, float*, uint64_t* written) override {
        *written = 0;
        return 4;
    }
    void publishOutputLatency() override { ++publishes; }
    int setOutputLatency(uint64_t us) override {
        latency = us;
        return 0;
    }
    bool setVolume(double) override { return false; }
    int outputSampleRate() override { return 48000; }
    ZEL::AudioInput* inputBuffer() override { return nullptr; }
    void setHeadOrientation(const VEK::Quaternion*) override {}

    static int16_t valueAt(uint64_t i) { return int16_t(1 + i % 30000); }

    std::atomic<uint64_t> limit{~uint64_t{0}};
    std::atomic<uint64_t> produced{0};
    std::atomic<int> reads{0};
    std::atomic<int> publishes{0};
    std::atomic<uint64_t> latency{0};
};

// Pumps the output every 5 ms, as the renderer's audio thread does.
class Pump {
public:
    explicit Pump(DSoundBackend* b)
        : thread_([this, b] {
              while (!stop_) {
                  b->onSamplesAvailable();
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~Pump() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void useDriver(const char* name) {
    setenv("SDL_AUDIODRIVER", name, 1);
}

TEST(SoundOutput, BufferHoldsATenthOfASecond) {
    useDriver("dummy");
    DSoundBackend b;
    ASSERT_TRUE(b.hasBuffer()) << b.deviceError();
    EXPECT_EQ(b.bufferBytes(), 19200);
    CountingRenderer r;
    b.attach(&r);
    EXPECT_EQ(r.latency.load(), 16666u);
    EXPECT_EQ(b.playbackPosition(), 0);
}

TEST(SoundOutput, PlaybackStartsOnceASixtiethIsWritten) {
    useDriver("dummy");
    DSoundBackend b;
    CountingRenderer r;
    b.attach(&r);
    r.limit = 0;
    b.onSamplesAvailable();  // not started: nothing happens
    EXPECT_EQ(r.reads.load(), 0);
    b.start();
    // A renderer that delivers nothing: the pump asks, writes nothing, does not start.
    b.onSamplesAvailable();
    b.onSamplesAvailable();
    EXPECT_GT(r.reads.load(), 0);
    EXPECT_EQ(b.bytesWritten(), 0u);
    EXPECT_FALSE(b.isPlaying());
    // 159 samples = 318 bytes: still short of 320.
    r.limit = 159;
    b.onSamplesAvailable();
    b.onSamplesAvailable();
    EXPECT_EQ(b.writeOffset(), 318);
    EXPECT_FALSE(b.isPlaying());
    r.limit = 160;
    b.onSamplesAvailable();
    EXPECT_FALSE(b.isPlaying());
    b.onSamplesAvailable();
    EXPECT_TRUE(b.isPlaying());
    // The clock restarts at the first pull after playback began.
    EXPECT_EQ(r.publishes.load(), 0);
    r.limit = 4000;
    b.onSamplesAvailable();
    EXPECT_EQ(r.publishes.load(), 1);
}

TEST(SoundOutput, FlushLeavesASilentBufferAndKeepsStarted) {
    useDriver("dummy");
    DSoundBackend b;
    CountingRenderer r;
    b.attach(&r);
    b.start();
    r.limit = 4000;
    b.onSamplesAvailable();
    b.onSamplesAvailable();
    ASSERT_TRUE(b.isPlaying());
    b.onFlush();
    EXPECT_EQ(b.writeOffset(), 0);
    EXPECT_FALSE(b.isPlaying());
    EXPECT_EQ(b.playbackPosition(), 0);
    // Still started: the next data prefills and plays again.
    r.limit = 8000;
    b.onSamplesAvailable();
    b.onSamplesAvailable();
    EXPECT_TRUE(b.isPlaying());
    b.stop();
    b.onSamplesAvailable();
    EXPECT_FALSE(b.isPlaying());
}

TEST(SoundOutput, UnknownDriverSimulatesThePositionFromTheClock) {
    useDriver("no-such-driver");
    DSoundBackend b;
    EXPECT_FALSE(b.hasBuffer());
    EXPECT_FALSE(b.deviceError().empty());
    CountingRenderer r;
    b.attach(&r);
    b.start();
    {
        auto usSince = [](Clock::time_point t) {
            return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
        };
        // The simulated device starts at the pump's first call, once it has told the renderer:
        // after the pump thread was made, and before the test sees that call (give or take the
        // pump thread's next few instructions). The position is judged between those two
        // starts, each read on its own side of it, so that neither the thread's start (tens of
        // milliseconds on a loaded machine or under a sanitizer) nor a pause of this thread
        // between its reads counts against it.
        const auto made = Clock::now();
        Pump pump(&b);
        ASSERT_TRUE(audiotest::waitFor([&] { return r.publishes.load() > 0; }));
        const auto seen = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const double atLeastUs = usSince(seen);
        const double position = double(b.playbackPosition());
        const double atMostUs = usSince(made);
        // 20 ms: the simulated clock's whole milliseconds and the pump's 5 ms steps.
        EXPECT_GE(position, atLeastUs - 20000.0);
        EXPECT_LE(position, atMostUs + 20000.0);
        EXPECT_EQ(r.publishes.load(), 1);
        // What is pulled keeps pace with the clock, a buffer's worth ahead at most.
        EXPECT_NEAR(double(r.produced.load()) / 96000.0, atLeastUs / 1e6, 0.12);
    }
    // A pause does not lose the time played so far.
    b.pause();
    const int64_t atPause = b.playbackPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    b.start();
    b.onSamplesAvailable();
    EXPECT_NEAR(double(b.playbackPosition()), double(atPause), 10000.0);
}

// What the disk driver wrote, between its leading and trailing silence: the counting
// renderer's samples, which must come once each and in order, and the zeros between them (the
// silence the device played for want of data).
struct PlayedInOrder {
    uint64_t samples = 0;
    uint64_t zeros = 0;
};
void readPlayedInOrder(const std::string& file, PlayedInOrder* out) {
    const std::vector<uint8_t> bytes = audiotest::readFile(file);
    unlink(file.c_str());
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
    size_t end = bytes.size() / 2;
    size_t start = 0;
    while (start < end && s[start] == 0) ++start;
    ASSERT_LT(start, end) << "nothing played";
    while (end > start && s[end - 1] == 0) --end;
    for (size_t i = start; i < end; ++i) {
        if (s[i] == 0) {
            ++out->zeros;
            continue;
        }
        ASSERT_EQ(s[i], CountingRenderer::valueAt(out->samples)) << "sample " << out->samples;
        ++out->samples;
    }
}

TEST(SoundOutput, DiskDriverPlaysEverySamplePulledInOrder) {
    const std::string file = "/tmp/vek_sound_output_" + std::to_string(getpid()) + ".raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");  // paced like a device
    uint64_t pulled = 0;
    uint64_t silence = 0;
    {
        DSoundBackend b;
        ASSERT_TRUE(b.hasBuffer()) << b.deviceError();
        CountingRenderer r;
        b.attach(&r);
        b.start();
        {
            // Until 0.7 s of data has played, however long a busy machine makes that take.
            Pump pump(&b);
            const auto deadline = Clock::now() + std::chrono::seconds(60);
            while (b.deviceBytesTaken() - b.deviceSilenceBytes() < 48000u * 4 * 7 / 10 &&
                   Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        pulled = r.produced.load();
        b.pause();
        silence = b.deviceSilenceBytes();
    }
    // About 0.7 s played; every sample in order, none twice, nothing skipped. A pump that a busy
    // machine keeps away longer than the buffer lasts costs silence, which the device counts:
    // zeros between the samples are allowed only as that silence.
    PlayedInOrder played;
    ASSERT_NO_FATAL_FAILURE(readPlayedInOrder(file, &played));
    EXPECT_GT(played.samples, 48000u * 2 / 2);
    EXPECT_LE(played.samples, pulled);
    EXPECT_LE(played.zeros * 2, silence);
}

// Pumps by hand until the device has taken `bytes` more (or a generous deadline passes).
void pumpUntilTaken(DSoundBackend& b, uint64_t bytes, bool pump) {
    const uint64_t until = b.deviceBytesTaken() + bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (b.deviceBytesTaken() < until && Clock::now() < deadline) {
        if (pump) b.onSamplesAvailable();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(b.deviceBytesTaken(), until) << "the device did not play";
}

TEST(SoundOutput, LatePumpCostsSilenceButKeepsEverySampleInOrder) {
    const std::string file = "/tmp/vek_sound_late_" + std::to_string(getpid()) + ".raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");   // paced like a device
    constexpr uint64_t kMs = 48 * 4;  // bytes a millisecond
    uint64_t silence = 0;
    {
        DSoundBackend b;
        ASSERT_TRUE(b.hasBuffer()) << b.deviceError();
        CountingRenderer r;
        b.attach(&r);
        b.start();
        pumpUntilTaken(b, 200 * kMs, true);
        // The pump stays away for twice the buffer's length: the device runs out of data.
        pumpUntilTaken(b, 200 * kMs, false);
        // Nothing plays while the data is missing, and the position says so.
        const int64_t held = b.playbackPosition();
        pumpUntilTaken(b, 20 * kMs, false);
        EXPECT_EQ(b.playbackPosition(), held);
        pumpUntilTaken(b, 200 * kMs, true);
        b.pause();
        silence = b.deviceSilenceBytes();
    }
    // Every sample pulled plays once, in order; the only zeros between them are the silence the
    // device reported playing for want of data (the late pump's, and any a busy machine adds).
    PlayedInOrder played;
    ASSERT_NO_FATAL_FAILURE(readPlayedInOrder(file, &played));
    EXPECT_GT(played.samples, 48000u * 2 * 4 / 10);
    EXPECT_GE(played.zeros, 48000u * 2 / 20);  // the gap is there: at least 50 ms
    EXPECT_LE(played.zeros * 2, silence);
}

TEST(SoundOutput, DummyDriverPositionKeepsToTheWallClockFor30Seconds) {
    useDriver("dummy");
    DSoundBackend b;
    ASSERT_TRUE(b.hasBuffer());
    CountingRenderer r;
    b.attach(&r);
    b.start();
    Pump pump(&b);
    // The position counts from the first pull after playback began.
    ASSERT_TRUE(audiotest::waitFor([&] { return r.publishes.load() > 0; }, 20000))
        << "the output never started";
    // A pump starved by a busy machine lets the data run out; the device then plays silence and
    // the position rightly holds. That silence is counted, and with it the device's time must
    // keep to the wall clock.
    constexpr double kUsPerByte = 1e6 / (48000.0 * 4);
    const auto t0 = Clock::now();
    const int64_t p0 = b.playbackPosition();
    const uint64_t silence0 = b.deviceSilenceBytes();
    double worstUs = 0;
    for (int s = 1; s <= 30; ++s) {
        std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
        const double silenceUs = double(b.deviceSilenceBytes() - silence0) * kUsPerByte;
        const int64_t position = b.playbackPosition();
        const double wallUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        const double drift = double(position - p0) + silenceUs - wallUs;
        worstUs = std::max(worstUs, std::fabs(drift));
    }
    // The position moves at the pump's 5 ms steps; drift must stay below 20 ms.
    EXPECT_LT(worstUs, 20000.0);
}

// The playback clock reads the position under the file provider's state lock, which the host's
// frames take. The pump is held between its pull and its publication (the output's lock was
// taken there), as a busy machine can stop it: the position must be answered without waiting
// for it, and not behind what was answered before. The hold lets go by itself
// after 10 s, so that a read that waits ends late instead of never.
TEST(SoundOutput, TheClocksQuestionsAreAnsweredWhileThePumpHoldsTheOutput) {
    useDriver("dummy");
    audiotest::AudioThreadGate gate;
    DSoundBackend b;
    ASSERT_TRUE(b.hasBuffer());
    CountingRenderer r;
    b.attach(&r);
    b.start();
    Pump pump(&b);
    ASSERT_TRUE(audiotest::waitFor([&] { return r.publishes.load() > 0; }, 20000))
        << "the output never started";
    const int64_t before = b.playbackPosition();
    gate.arm(ZEL::AudioPassPoint::kOutputWriting, 10000);
    ASSERT_TRUE(gate.waitHeld());
    const int64_t during = b.playbackPosition();
    EXPECT_TRUE(gate.held()) << "the position waited for the pump";
    EXPECT_GE(during, before);
    // The end of a clip asks whether the sound still plays out, from the host's frames too.
    EXPECT_TRUE(b.isPlayingOut()) << "a pump that writes sound is sound still playing";
    EXPECT_TRUE(gate.held()) << "the question whether sound still plays waited for the pump";
    gate.release();
}

// A renderer whose next read, once armed, holds its caller until let go: the pump inside its
// pull, as a busy machine can stop it there (in the renderer's conversion, in a report to the
// clock). Reads made on the thread of the input the renderer retired (`retired`) hand out
// kRetiredSample, so that what such a pump pulled is told apart from the current input's count.
class HoldingRenderer : public CountingRenderer {
public:
    static constexpr int16_t kRetiredSample = -7;
    int readInt16(uint64_t count, int16_t* buffer, uint64_t* written) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (holdNext_) {
                holdNext_ = false;
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return !held_; });
            }
        }
        if (std::this_thread::get_id() != retired.load()) {
            return CountingRenderer::readInt16(count, buffer, written);
        }
        std::fill(buffer, buffer + count, kRetiredSample);
        *written = count;
        return 0;
    }
    void arm() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdNext_ = true;
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    bool held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    std::atomic<std::thread::id> retired{};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdNext_ = false;
    bool held_ = false;
};

// The renderer retires an input without waiting for its audio thread, which a busy machine can
// stop anywhere in its pump: inside its pull, between the pull and its publication, at its
// generation check or inside its copy into the device's buffer. The next input is set up
// meanwhile and its thread pumps: the device plays its sound while the old pump is still held,
// and nothing the old pump pulled is ever played; the next input's samples play once each and in
// order. The next file used to be silent for as long as the old thread was held: one pump ran at
// a time (a second returned at once without pulling), and the pump held before its publication,
// and later the one held at its generation check or in its copy, kept the output's lock, which
// the next pumps and the set-up waited for.
TEST(SoundOutput, APumpOfARetiredInputKeepsNothingOfTheNextOneFromTheDevice) {
    struct Case {
        const char* where;
        bool inThePull;  // else at `point`, past its pull
        ZEL::AudioPassPoint point;
    };
    constexpr uint64_t kPlayedWhileHeldBytes = 48000u * 4 / 10;  // 100 ms
    constexpr int kWithinMs = 20000;
    const Case cases[] = {
        {"inside its pull", true, ZEL::AudioPassPoint::kOutputWriting},
        {"before its publication", false, ZEL::AudioPassPoint::kOutputWriting},
        {"at its generation check", false, ZEL::AudioPassPoint::kOutputPublishing},
        {"inside its copy into the device's buffer", false, ZEL::AudioPassPoint::kOutputCopying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string file = "/tmp/vek_sound_retired_" + std::to_string(getpid()) + ".raw";
        useDriver("disk");
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");  // paced like a device
        {
            audiotest::AudioThreadGate gate;  // lets go by itself after the wait below
            DSoundBackend b;
            ASSERT_TRUE(b.hasBuffer()) << b.deviceError();
            HoldingRenderer r;
            b.attach(&r);
            b.start();
            if (c.inThePull) {
                r.arm();
            } else {
                gate.arm(c.point, 2 * kWithinMs);
            }
            std::thread old([&] {
                r.retired = std::this_thread::get_id();
                b.onSamplesAvailable();
            });
            const bool held = c.inThePull ? r.waitHeld() : gate.waitHeld();
            auto stillHeld = [&] { return c.inThePull ? r.held() : gate.held(); };
            if (held) {
                b.onOutputReady();  // the next input's set-up
                Pump pump(&b);
                const uint64_t from = b.deviceBytesTaken() - b.deviceSilenceBytes();
                EXPECT_TRUE(audiotest::waitFor(
                    [&] {
                        return b.deviceBytesTaken() - b.deviceSilenceBytes() >=
                               from + kPlayedWhileHeldBytes;
                    },
                    kWithinMs))
                    << "the next input was not heard while the old pump was held";
                EXPECT_TRUE(stillHeld()) << "the old pump ran again before the next was heard";
                r.release();
                gate.release();
                old.join();
                // Played on after the old pump ended: its pull must not come after.
                const uint64_t after = b.deviceBytesTaken() - b.deviceSilenceBytes();
                EXPECT_TRUE(audiotest::waitFor(
                    [&] {
                        return b.deviceBytesTaken() - b.deviceSilenceBytes() >=
                               after + kPlayedWhileHeldBytes;
                    },
                    kWithinMs));
            } else {
                r.release();
                old.join();
            }
            ASSERT_TRUE(held) << "the old pump did not pull";
            b.pause();
        }
        PlayedInOrder played;
        ASSERT_NO_FATAL_FAILURE(readPlayedInOrder(file, &played));
        EXPECT_GT(played.samples, kPlayedWhileHeldBytes / 2);
    }
}

}  // namespace

// The host's controls (play, pause, stop) and the renderer's stop and flush, which the file
// provider makes under its state lock at a pause, a seek, a close and the end of a clip, come
// while the pump is held between its pull and its publication or inside its copy into the
// device's buffer (the output's lock was taken there), as a busy machine can hold it for
// seconds.
// None may wait for it (they used to, for the whole hold); once it runs again, each has its
// effect, in the order the calls came. A flush or a reset starts the position again at once:
// the clock reads the position the output last published while the pump holds it, and the old
// run's (here past 50 ms), taken for the new run's, would set the clock that far ahead of the
// pictures after a seek. A pause or the input's stop is no flush: the pull in flight, which
// came before it, is appended (dropped, up to 10.7 ms were skipped at the resume and the sound
// stood that far ahead of the clock until the next seek).
TEST(SoundOutput, ControlsDoNotWaitForThePumpHoldingTheOutput) {
    constexpr int64_t kPlayedBeforeHoldUs = 50000;
    struct Case {
        const char* what;
        void (*call)(DSoundBackend* b);
        // After the pump has run again: still pumping sound (true) or quiet for good.
        bool playsOn;
        bool resetToNothing;  // the buffer emptied, nothing written since
        bool positionToZero;  // read as 0 while the pump is still held
    };
    const Case cases[] = {
        {"the input's stop", [](DSoundBackend* b) { b->onStopped(); }, false, false, false},
        {"a pause", [](DSoundBackend* b) { b->pause(); }, false, false, false},
        {"a stop", [](DSoundBackend* b) { b->stop(); }, false, true, true},
        {"a flush", [](DSoundBackend* b) { b->onFlush(); }, true, false, true},
        {"a pause, then play",
         [](DSoundBackend* b) {
             b->pause();
             b->start();
         },
         true, false, false},
        {"the input's stop, then a flush",
         [](DSoundBackend* b) {
             b->onStopped();
             b->onFlush();
         },
         true, false, true},
        // The next file's reader thread sets its sound up while the pump of the one before is
        // held: the file's first picture waited for it.
        {"a new input's set-up", [](DSoundBackend* b) { b->onOutputReady(); }, true, false, true},
    };
    useDriver("dummy");
    for (const ZEL::AudioPassPoint point :
         {ZEL::AudioPassPoint::kOutputWriting, ZEL::AudioPassPoint::kOutputCopying}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(point == ZEL::AudioPassPoint::kOutputWriting
                             ? "held before its publication"
                             : "held inside its copy");
            audiotest::AudioThreadGate gate;
            DSoundBackend b;
            ASSERT_TRUE(b.hasBuffer());
            CountingRenderer r;
            b.attach(&r);
            b.start();
            auto pump = std::make_unique<Pump>(&b);
            ASSERT_TRUE(audiotest::waitFor(
                [&] { return b.isPlaying() && b.playbackPosition() > kPlayedBeforeHoldUs; }, 20000))
                << "the output never started";
            gate.arm(point, 10000);
            ASSERT_TRUE(gate.waitHeld());
            const auto t0 = Clock::now();
            c.call(&b);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            const int64_t positionUs = b.playbackPosition();
            std::printf("%s with the pump held: %.1f ms, position then %lld us\n", c.what, ms,
                        static_cast<long long>(positionUs));
            EXPECT_TRUE(gate.held()) << "the call waited " << ms << " ms for the pump";
            EXPECT_LT(ms, 1000.0);
            if (c.positionToZero) {
                EXPECT_EQ(positionUs, 0) << "the position of before the call, read while held";
            } else {
                EXPECT_GT(positionUs, kPlayedBeforeHoldUs) << "the position went back";
            }
            gate.release();
            if (c.playsOn) {
                // Played on from a fresh start: more pulled than the buffer holds after the call.
                const int pullsBefore = r.reads.load();
                EXPECT_TRUE(audiotest::waitFor(
                    [&] { return b.isPlaying() && r.reads.load() > pullsBefore + 20; }, 20000))
                    << "the output does not play on";
            } else {
                // Quiet for good: once the held pump has ended (its pull, which came before the
                // call, is still appended), the pump, running every 5 ms, pulls and writes nothing
                // more.
                pump.reset();
                pump = std::make_unique<Pump>(&b);
                ASSERT_TRUE(audiotest::waitFor([&] { return !b.isPlaying(); }, 20000));
                const uint64_t written = b.bytesWritten();
                const int reads = r.reads.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                EXPECT_FALSE(b.isPlaying());
                EXPECT_EQ(b.bytesWritten(), written) << "written after the stop";
                EXPECT_EQ(r.reads.load(), reads) << "pulled after the stop";
                if (c.resetToNothing) {
                    EXPECT_EQ(written, 0u);
                } else {
                    EXPECT_EQ(written, 2 * r.produced.load()) << "a pull was dropped";
                }
            }
        }
    }
}
