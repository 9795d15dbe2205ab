// The SDL layer under the player's sound output, driven through SDL's "disk" driver (writes
// exactly the bytes the callback takes), its "dummy" driver (no clock of its own) and an unknown
// driver name (no device at all).
#include "platform/sdl_audio/looping_sound_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using vekplatform::LoopingSoundBuffer;

constexpr int kRate = 48000;
constexpr uint32_t kBufferBytes = 19200;  // 100 ms of 48 kHz stereo 16-bit
constexpr int kBytesPerSecond = kRate * 4;

std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name + "_" + std::to_string(getpid());
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// SDL's disk driver writes what the callback takes to `file`, as fast as the callback can go.
void useDiskDriver(const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
}

void waitForConsumed(LoopingSoundBuffer& b, uint64_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (b.bytesConsumed() < bytes && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(LoopingSoundBuffer, UnknownDriverGivesNoBufferAndSaysWhy) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, &error);
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(LoopingSoundBuffer, DiskDriverPlaysTheBufferInOrderAndLoops) {
    const std::string file = tempPath("loop_disk.raw");
    useDiskDriver(file);
    std::string error;
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, &error);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(b->driver(), "disk");
    std::vector<uint8_t> ramp(kBufferBytes);
    // Never 0: a paused SDL device writes zeros, which must not pass for buffer contents.
    for (uint32_t i = 0; i < kBufferBytes; ++i) ramp[i] = uint8_t(1 + (i * 7 + i / 256) % 255);
    // Written in two pieces, the second wrapping round the end.
    ASSERT_TRUE(b->write(0, ramp.data(), kBufferBytes - 1000));
    ASSERT_TRUE(b->write(kBufferBytes - 1000, ramp.data() + kBufferBytes - 1000, 1000));
    EXPECT_FALSE(b->write(kBufferBytes, ramp.data(), 4));  // offset outside the buffer
    ASSERT_TRUE(b->play());
    waitForConsumed(*b, 2 * kBufferBytes + 4096);
    b->stop();
    const uint64_t consumed = b->bytesConsumed();
    b.reset();  // closes the file
    const std::vector<uint8_t> out = readFile(file);
    unlink(file.c_str());
    // SDL writes silence while the device is paused (before play, after stop).
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    ASSERT_GE(out.size() - start, consumed);
    for (uint64_t i = 0; i < consumed; ++i) {
        ASSERT_EQ(out[start + i], ramp[i % kBufferBytes]) << "byte " << i;
    }
    for (size_t i = start + consumed; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(LoopingSoundBuffer, StopHoldsTheCursor) {
    const std::string file = tempPath("loop_stop.raw");
    useDiskDriver(file);
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, nullptr);
    ASSERT_NE(b, nullptr);
    b->play();
    waitForConsumed(*b, 8192);
    b->stop();
    const uint64_t atStop = b->bytesConsumed();
    const uint32_t cursor = b->playCursor();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b->bytesConsumed(), atStop);
    EXPECT_EQ(b->playCursor(), cursor);
    EXPECT_EQ(cursor, atStop % kBufferBytes);
    b.reset();
    unlink(file.c_str());
}

TEST(LoopingSoundBuffer, DummyDriverCursorFollowsTheMonotonicClock) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, nullptr);
    ASSERT_NE(b, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    b->play();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const uint64_t consumed = b->bytesConsumed();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The dummy driver's own pacing is a few percent off (30+ ms here); the clock is exact to
    // the reading's own delay.
    EXPECT_NEAR(double(consumed) / kBytesPerSecond, elapsed, 0.005);
}

TEST(LoopingSoundBuffer, StopAtPlaysToTheMarkThenSilence) {
    const std::string file = tempPath("loop_mark.raw");
    useDiskDriver(file);
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> data(kBufferBytes, 0x55);
    ASSERT_TRUE(b->write(0, data.data(), kBufferBytes));
    b->play();
    waitForConsumed(*b, 4096);
    const uint64_t atMark = b->bytesConsumed();
    b->stopAt(6000);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (b->isPlaying() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(b->playCursor(), 6000u);
    const uint64_t consumed = b->bytesConsumed();
    EXPECT_EQ(consumed % kBufferBytes, 6000u);
    // Within a lap of the call (the device runs on while the call is made): never round again.
    EXPECT_LT(consumed - atMark, 2u * kBufferBytes);
    b.reset();
    const std::vector<uint8_t> out = readFile(file);
    unlink(file.c_str());
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    size_t played = 0;
    while (start + played < out.size() && out[start + played] == 0x55) ++played;
    EXPECT_EQ(played, consumed);
}

// Held at the data end, the clock-driven cursor stops where the data ends and counts the wait
// as silence; data appended later plays on from there.
TEST(LoopingSoundBuffer, DummyDriverCursorWaitsAtTheEndOfTheData) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, nullptr);
    ASSERT_NE(b, nullptr);
    b->setHoldAtDataEnd(true);
    const std::vector<uint8_t> tenMs(kBytesPerSecond / 100, 0x55);
    ASSERT_TRUE(b->append(tenMs.data(), uint32_t(tenMs.size())));
    b->play();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (b->silenceInserted() < uint64_t(kBytesPerSecond / 50) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(b->silenceInserted(), uint64_t(kBytesPerSecond / 50));
    EXPECT_EQ(b->bytesConsumed(), tenMs.size());
    EXPECT_EQ(b->playCursor(), tenMs.size());
    EXPECT_EQ(b->queuedBytes(), 0u);
    // The free room is the whole buffer again, and not a byte more. The cursor stands still
    // while it is measured: playing on, it would free room between the appends.
    b->stop();
    const std::vector<uint8_t> full(kBufferBytes, 0x66);
    EXPECT_FALSE(b->append(full.data(), kBufferBytes + 4));
    ASSERT_TRUE(b->append(full.data(), kBufferBytes));
    EXPECT_FALSE(b->append(full.data(), 4));
    b->play();
    waitForConsumed(*b, tenMs.size() + 4096);
    b->stop();  // the cursor stands still for the two reads
    EXPECT_GE(b->bytesConsumed(), tenMs.size() + 4096);
    EXPECT_EQ(b->bytesConsumed() + b->queuedBytes(), tenMs.size() + kBufferBytes);
}

// Data that comes while a clock-driven cursor is held at the end of the data plays from the
// moment it comes: the clock starts again there, rather than counting the held silence as time
// the new data had already played (the cursor would jump ahead by the stall).
TEST(LoopingSoundBuffer, DummyDriverClockRestartsAfterAHeldSilence) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, nullptr);
    ASSERT_NE(b, nullptr);
    b->setHoldAtDataEnd(true);
    const std::vector<uint8_t> tenMs(kBytesPerSecond / 100, 0x55);
    ASSERT_TRUE(b->append(tenMs.data(), uint32_t(tenMs.size())));
    const auto played = std::chrono::steady_clock::now();
    b->play();
    // A stall of 60 ms or more after the 10 ms of data ran out.
    const auto until = played + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() - played < std::chrono::milliseconds(70) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read before the time it is held to: the callbacks go on meanwhile.
    const double silence = double(b->silenceInserted());
    const double stalledUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - played)
            .count();
    // The silence counted is the time without data, not more (one 5 ms callback of slack).
    EXPECT_LE(silence, stalledUs * kBytesPerSecond / 1e6 + 960.0);
    ASSERT_EQ(b->bytesConsumed(), tenMs.size());

    const std::vector<uint8_t> ninetyMs(kBytesPerSecond * 9 / 100, 0x66);
    const auto appended = std::chrono::steady_clock::now();
    ASSERT_TRUE(b->append(ninetyMs.data(), uint32_t(ninetyMs.size())));
    const uint64_t consumed = b->bytesConsumed();
    const double sinceUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - appended)
            .count();
    // Only the time since the append can have played of the new data (a frame of rounding).
    EXPECT_LE(double(consumed - tenMs.size()), sinceUs * kBytesPerSecond / 1e6 + 4.0)
        << "the cursor jumped by the stall";
    b->stop();
}

// A buffer filled to the brim ends where its cursor stands: stopping at the data end still
// plays all of it.
TEST(LoopingSoundBuffer, StopAtDataEndPlaysAFullBufferOut) {
    const std::string file = tempPath("loop_full.raw");
    useDiskDriver(file);
    auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, nullptr);
    ASSERT_NE(b, nullptr);
    b->setHoldAtDataEnd(true);
    const std::vector<uint8_t> data(kBufferBytes, 0x55);
    ASSERT_TRUE(b->append(data.data(), kBufferBytes));
    b->play();
    b->stopAtDataEnd();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (b->isPlaying() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(b->bytesConsumed(), uint64_t(kBufferBytes));
    EXPECT_EQ(b->queuedBytes(), 0u);
    b.reset();
    const std::vector<uint8_t> out = readFile(file);
    unlink(file.c_str());
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    size_t played = 0;
    while (start + played < out.size() && out[start + played] == 0x55) ++played;
    EXPECT_EQ(played, size_t(kBufferBytes));
}

// A writer reserves room after the data and is stopped before its copy ends (a thread a busy
// machine holds), while the buffer is emptied (a flush), cleared, reserved again or appended to.
// Its copy, made late, must land where nothing plays, and its commit adds nothing: the data
// played is what was queued before (unless emptied) and what came after, never the late copy.
constexpr uint8_t kQueued = 0x11, kLate = 0x22, kNext = 0x33;
constexpr uint32_t kQueuedBytes = 1000, kPartBytes = 2000;

TEST(LoopingSoundBuffer, AnAbandonedReservationsLateCopyIsNeverPlayed) {
    struct Case {
        const char* what;
        // Done while the late writer copies; the data after it comes by reservation unless
        // `appends` (then the call appends it).
        void (*abandon)(LoopingSoundBuffer* b, const std::vector<uint8_t>& next);
        bool appends;
        bool keepsQueued;  // the data queued before still plays
    };
    const Case cases[] = {
        {"emptied", [](LoopingSoundBuffer* b, const std::vector<uint8_t>&) { b->setPlayCursor(0); },
         false, false},
        {"emptied and cleared",
         [](LoopingSoundBuffer* b, const std::vector<uint8_t>&) {
             b->setPlayCursor(0);
             b->clear();
         },
         false, false},
        {"reserved again", [](LoopingSoundBuffer*, const std::vector<uint8_t>&) {}, false, true},
        {"appended to",
         [](LoopingSoundBuffer* b, const std::vector<uint8_t>& next) {
             EXPECT_TRUE(b->append(next.data(), uint32_t(next.size())));
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = tempPath("loop_reserve.raw");
        useDiskDriver(file);
        auto b = LoopingSoundBuffer::create(kRate, 2, kBufferBytes, nullptr);
        ASSERT_NE(b, nullptr);
        b->setHoldAtDataEnd(true);
        const std::vector<uint8_t> queued(kQueuedBytes, kQueued);
        ASSERT_TRUE(b->append(queued.data(), kQueuedBytes));
        LoopingSoundBuffer::Reservation late;
        ASSERT_TRUE(b->reserve(kPartBytes, &late));
        const std::vector<uint8_t> lateData(kPartBytes, kLate);
        // Its copy in two halves, the second first: the first then lands, late, where the
        // data after the abandon lies in the buffer's memory.
        ASSERT_TRUE(late.fill(kPartBytes / 2, lateData.data(), kPartBytes / 2));
        const std::vector<uint8_t> next(kPartBytes, kNext);
        c.abandon(b.get(), next);
        if (!c.appends) {
            LoopingSoundBuffer::Reservation now;
            ASSERT_TRUE(b->reserve(kPartBytes, &now));
            ASSERT_TRUE(now.fill(0, next.data(), kPartBytes));
            EXPECT_TRUE(b->commit(now));
        }
        // The late writer goes on: the rest of its copy, then its commit.
        ASSERT_TRUE(late.fill(0, lateData.data(), kPartBytes / 2));
        EXPECT_FALSE(b->commit(late)) << "a reservation abandoned was committed";
        EXPECT_FALSE(late.fill(1, lateData.data(), kPartBytes)) << "a fill past its part";
        const uint32_t expected = (c.keepsQueued ? kQueuedBytes : 0) + kPartBytes;
        EXPECT_EQ(b->queuedBytes(), expected);
        b->play();
        b->stopAtDataEnd();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (b->isPlaying() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        b.reset();
        const std::vector<uint8_t> out = readFile(file);
        unlink(file.c_str());
        std::vector<uint8_t> played;
        for (uint8_t v : out) {
            if (v != 0) played.push_back(v);
        }
        std::vector<uint8_t> want(c.keepsQueued ? queued : std::vector<uint8_t>());
        want.insert(want.end(), next.begin(), next.end());
        EXPECT_TRUE(played == want)
            << played.size() << " bytes played, " << std::count(played.begin(), played.end(), kLate)
            << " of them the late copy's";
    }
}

}  // namespace
