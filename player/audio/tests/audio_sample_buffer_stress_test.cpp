// The sample ring under a writer, a reader and a thread that begins runs and drains, all at once
// on a ring of a few frames, with every frame stamped with its run and its place in the run. The
// reader checks each read as it comes: every frame is of the run the read reports, runs never go
// back, and within a run the frames follow one another with none lost or doubled, except where a
// drain discarded some. A read that finds nothing in a ring with sound while no run begins means
// the ends were left in different runs. At the end what was written is what was read, discarded
// and left. The ring's own pass points yield now and then, and one thread may run at idle
// priority, so that a thread stops in the middle of its steps while the others go on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "player/audio/audio_pass_hook.h"
#include "player/audio/audio_sample_buffer.h"

namespace {

using ZEL::AudioPassPoint;
using ZEL::AudioSampleBuffer;

#if defined(__SANITIZE_THREAD__)
// Every access is checked and slow: longer rounds see as many interleavings, and the checker
// sees a copy into the ring that overlaps the reader's even when the sound is then discarded.
constexpr int kRoundMs = 15000;
#else
constexpr int kRoundMs = 1000;
#endif
// A round ends once its time is up and it has done at least this much, so that a machine
// too busy to run the threads still puts them through their steps.
constexpr uint64_t kLeastRuns = 2000;
constexpr uint64_t kLeastReads = 2000;

// Runs begin a little before a turn of the ring's 16-bit run tags, so that each round crosses
// one (the ring then skips a position).
constexpr uint64_t kFirstRun = 65536 - 1000;
// A frame is four samples: its place in the run (low, high 16 bits) and its run (the same).
constexpr int kFrame = 4;
constexpr int kMostFramesWritten = 6;
constexpr int kMostFramesRead = 8;
// The run-starter yields up to this many times between two runs: runs begin often, with some
// sound written and read in most of them.
constexpr int kMostYieldsBetweenRuns = 64;
// One run-starter step in this many drains in the same run instead of beginning a new one.
constexpr int kDrainOneIn = 8;
// A pass point of the ring yields once in this many arrivals.
constexpr int kYieldOneIn = 4;

enum class Idle { kNone, kReader, kWriter };

void stamp(int16_t* frame, uint64_t run, uint64_t place) {
    frame[0] = static_cast<int16_t>(static_cast<uint16_t>(place));
    frame[1] = static_cast<int16_t>(static_cast<uint16_t>(place >> 16));
    frame[2] = static_cast<int16_t>(static_cast<uint16_t>(run));
    frame[3] = static_cast<int16_t>(static_cast<uint16_t>(run >> 16));
}
uint64_t placeOf(const int16_t* frame) {
    return uint64_t(uint16_t(frame[0])) | uint64_t(uint16_t(frame[1])) << 16;
}
uint64_t runOf(const int16_t* frame) {
    return uint64_t(uint16_t(frame[2])) | uint64_t(uint16_t(frame[3])) << 16;
}

void runAtIdlePriority() {
    sched_param none{};
    none.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
}

// The ring's pass points, on whichever thread reaches them: a yield now and then lets the other
// threads run between two steps of a read or a write.
void yieldNowAndThen(void*, AudioPassPoint point) {
    switch (point) {
        case AudioPassPoint::kRingReadFound:
        case AudioPassPoint::kRingReadNoted:
        case AudioPassPoint::kRingReadCopied:
        case AudioPassPoint::kRingWriteCopied:
            break;
        default:
            return;
    }
    thread_local std::minstd_rand rng(std::hash<std::thread::id>()(std::this_thread::get_id()));
    if (rng() % kYieldOneIn == 0) std::this_thread::yield();
}

// What the reader has seen, read by read; keeps the first fault.
class ReadChecker {
public:
    // `drained`: a drain may have discarded frames since the last read that found some began.
    void take(const int16_t* samples, uint64_t n, uint64_t run, bool drained) {
        if (n % kFrame != 0) fail("a read of " + std::to_string(n) + " samples split a frame");
        for (uint64_t i = 0; i + kFrame <= n; i += kFrame) {
            const uint64_t frameRun = runOf(samples + i), place = placeOf(samples + i);
            if (frameRun != run) {
                fail("a frame of run " + std::to_string(frameRun) + " read as run " +
                     std::to_string(run));
            }
            if (frameRun < run_) {
                fail("run " + std::to_string(frameRun) + " read after run " + std::to_string(run_));
                continue;
            }
            if (frameRun > run_) {
                run_ = frameRun;
                next_ = 0;
            }
            if (place < next_) {
                fail("frame " + std::to_string(place) + " of run " + std::to_string(frameRun) +
                     " read again or out of order (expected " + std::to_string(next_) + ")");
            } else if (place > next_ && !drained) {
                fail("frames " + std::to_string(next_) + " to " + std::to_string(place - 1) +
                     " of run " + std::to_string(frameRun) + " lost");
            }
            next_ = place + 1;
        }
    }
    void fail(const std::string& what) {
        if (faults_++ == 0) first_ = what;
    }
    uint64_t faults() const { return faults_; }
    const std::string& first() const { return first_; }

private:
    uint64_t run_ = 0;
    uint64_t next_ = 0;
    uint64_t faults_ = 0;
    std::string first_;
};

struct StressCase {
    const char* what;
    int channels;
    int sampleRate;  // the ring holds sampleRate x channels x 5 samples
    Idle idle;
};

const StressCase kStressCases[] = {
    {"a ring of 80 samples", 1, 16, Idle::kNone},
    {"a ring of 80 samples, the reader at idle priority", 1, 16, Idle::kReader},
    {"a ring of 80 samples, the writer at idle priority", 1, 16, Idle::kWriter},
    {"a ring of 2000 samples, the reader at idle priority", 2, 200, Idle::kReader},
};

struct Counts {
    std::atomic<uint64_t> written{0}, read{0}, discarded{0};
    std::atomic<uint64_t> runs{0}, reads{0}, refusedFull{0}, refusedStale{0};
    // A drain may discard frames between two reads when it began before the second ended and
    // ended after the first began.
    std::atomic<uint64_t> drainsBegun{0}, drainsEnded{0};
};

TEST(AudioSampleBufferStress, WriterReaderAndRunsKeepEverySampleInItsPlace) {
    ZEL::setAudioPassHook(&yieldNowAndThen, nullptr);
    for (const StressCase& c : kStressCases) {
        SCOPED_TRACE(c.what);
        AudioSampleBuffer ring;
        ASSERT_EQ(ring.init(c.channels, c.sampleRate), 0);
        uint64_t none = 0;
        ring.startRun(kFirstRun, &none);
        Counts counts;
        std::atomic<uint64_t> currentRun{kFirstRun};
        // Odd while a run begins or a drain runs.
        std::atomic<uint64_t> starting{0};
        std::atomic<bool> stop{false};
        ReadChecker checker;
        // Drains ended when the last read that found frames began.
        uint64_t drainsEndedAtLastFrames = 0;
        // Whether a drain may have discarded frames between those and the frames of a read that
        // found `got` samples (`endedBefore`: drains ended when it began).
        auto drainedBefore = [&] { return counts.drainsEnded.load(); };
        auto drainedSince = [&](uint64_t endedBefore, uint64_t got) {
            const bool drained = counts.drainsBegun.load() > drainsEndedAtLastFrames;
            if (got > 0) drainsEndedAtLastFrames = endedBefore;
            return drained;
        };
        std::string stall;  // the reader's, read once it has ended

        std::thread writer([&] {
            if (c.idle == Idle::kWriter) runAtIdlePriority();
            std::minstd_rand rng(1);
            std::vector<int16_t> frames(kMostFramesWritten * kFrame);
            uint64_t run = 0, place = 0;
            while (!stop.load()) {
                const uint64_t now = currentRun.load();
                if (now != run) {
                    run = now;
                    place = 0;
                }
                const uint64_t k = 1 + rng() % kMostFramesWritten;
                for (uint64_t i = 0; i < k; ++i) stamp(&frames[i * kFrame], run, place + i);
                switch (ring.writeInRun(run, frames.data(), k * kFrame)) {
                    case ZEL::kSampleWritten:
                        place += k;
                        counts.written += k * kFrame;
                        break;
                    case ZEL::kSampleWriteFull:
                        ++counts.refusedFull;
                        std::this_thread::yield();
                        break;
                    default:
                        ++counts.refusedStale;
                        std::this_thread::yield();
                        break;
                }
            }
        });
        std::thread reader([&] {
            if (c.idle == Idle::kReader) runAtIdlePriority();
            std::minstd_rand rng(2);
            std::vector<int16_t> out(kMostFramesRead * kFrame);
            while (!stop.load()) {
                const uint64_t endedBefore = drainedBefore();
                const uint64_t before = starting.load();
                const bool had = ring.hasData();
                uint64_t got = 0, run = 0;
                ring.read((1 + rng() % kMostFramesRead) * kFrame, out.data(), &got, &run);
                const uint64_t after = starting.load();
                if (got == 0 && had && before == after && before % 2 == 0 && stall.empty()) {
                    stall = "a read found nothing in a ring with sound, no run beginning";
                }
                checker.take(out.data(), got, run, drainedSince(endedBefore, got));
                counts.read += got;
                ++counts.reads;
            }
        });
        std::thread starter([&] {
            std::minstd_rand rng(3);
            uint64_t run = kFirstRun;
            while (!stop.load()) {
                for (int i = rng() % kMostYieldsBetweenRuns; i > 0; --i) std::this_thread::yield();
                ++starting;
                uint64_t count = 0;
                if (rng() % kDrainOneIn == 0) {
                    ++counts.drainsBegun;
                    ring.drainAll(&count);
                    ++counts.drainsEnded;
                } else {
                    currentRun.store(++run);
                    ring.startRun(run, &count);
                    ++counts.runs;
                }
                counts.discarded += count;
                ++starting;
            }
        });

        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoundMs);
        while (std::chrono::steady_clock::now() < end || counts.runs.load() < kLeastRuns ||
               counts.reads.load() < kLeastReads) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop = true;
        writer.join();
        reader.join();
        starter.join();

        // What is left, read here, goes through the same checks.
        std::vector<int16_t> out(kMostFramesRead * kFrame);
        uint64_t left = 0, got = 0, run = 0;
        do {
            const uint64_t endedBefore = drainedBefore();
            ring.read(out.size(), out.data(), &got, &run);
            checker.take(out.data(), got, run, drainedSince(endedBefore, got));
            left += got;
        } while (got > 0);

        std::printf(
            "%s: %llu runs, %llu drains, %llu samples written, %llu read in %llu reads, %llu "
            "discarded, %llu left; writes refused %llu full, %llu stale\n",
            c.what, (unsigned long long)counts.runs.load(),
            (unsigned long long)counts.drainsEnded.load(),
            (unsigned long long)counts.written.load(), (unsigned long long)counts.read.load(),
            (unsigned long long)counts.reads.load(), (unsigned long long)counts.discarded.load(),
            (unsigned long long)left, (unsigned long long)counts.refusedFull.load(),
            (unsigned long long)counts.refusedStale.load());
        EXPECT_EQ(checker.faults(), 0u)
            << checker.faults() << " faults, the first: " << checker.first();
        EXPECT_EQ(stall, "");
        EXPECT_EQ(counts.written.load(), counts.read.load() + counts.discarded.load() + left)
            << "written = read + discarded + left";
        EXPECT_EQ(ring.totalWritten(), counts.written.load());
        EXPECT_EQ(ring.totalDiscarded(), counts.discarded.load());
        EXPECT_EQ(ring.totalRead(), counts.read.load() + counts.discarded.load() + left);
        EXPECT_FALSE(ring.hasData());
    }
    ZEL::setAudioPassHook(nullptr, nullptr);
}

}  // namespace
