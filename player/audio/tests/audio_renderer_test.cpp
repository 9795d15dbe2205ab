// The audio renderer's state machine and paths, driven as the file provider and a host output
// drive it: packets in on the test thread, samples pulled on the test thread.
#include "player/audio/audio_renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/aac/aac_decode_queue.h"
#include "player/aac/aac_decoder.h"
#include "player/audio/tests/audio_test_support.h"
#include "player/audio/tests/held_renderer_support.h"

namespace {

using audiotest::AdtsStream;
using audiotest::MetadataMap;
using audiotest::PullOnceOutput;
using audiotest::RecordingInputObserver;
using audiotest::RecordingOutput;
using audiotest::waitFor;
using Clock = std::chrono::steady_clock;
using ZEL::AudioRendererPrivate;

constexpr int kReadChunk = 1024;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The decoder's own output for the units from `first` on, decoded by a new decoder: what the
// renderer must deliver on the copy path.
std::vector<int16_t> decodeDirect(const AdtsStream& s, size_t first = 0) {
    ZEL::AacDecodeQueue q;
    uint16_t ch = 0;
    uint32_t rate = 0;
    EXPECT_EQ(q.open(s.config.data(), int(s.config.size()), &ch, &rate), 0);
    std::vector<int16_t> pcm;
    for (size_t i = first; i < s.units.size(); ++i) {
        const auto& u = s.units[i];
        q.push(u.data(), u.size());
        int n = 0, status = 0;
        const int16_t* d = q.decodeNext(&n, &status);
        EXPECT_EQ(status, 0);
        if (d) pcm.insert(pcm.end(), d, d + n);
    }
    return pcm;
}

// Pushes the stream's first unit and waits until sound comes out: the audio thread has passed
// wherever it was held and plays the current run.
::testing::AssertionResult pushAndHearAUnit(AudioRendererPrivate& renderer,
                                            const AdtsStream& stream) {
    if (renderer.pushData(0, stream.units[0].data(), stream.units[0].size()) != 0) {
        return ::testing::AssertionFailure() << "the unit was refused";
    }
    std::vector<int16_t> chunk(kReadChunk);
    const bool heard = waitFor(
        [&] {
            uint64_t got = 0;
            return renderer.readInt16(kReadChunk, chunk.data(), &got) == ZEL::kReadDelivered;
        },
        20000);
    if (!heard) return ::testing::AssertionFailure() << "no sound came out";
    return ::testing::AssertionSuccess();
}

// Sets up and runs a renderer of a test's own: stereo output, the stream's AAC and a record
// (which must outlive the renderer's use of it) that routes by channel count.
void startAac(AudioRendererPrivate& renderer, const AdtsStream& stream, MetadataMap& map) {
    ASSERT_EQ(renderer.configure(2, 1, 2), 0);
    ASSERT_EQ(renderer.initAac(0, stream.config.data(), stream.config.size()), 0);
    renderer.addMetadataChange(0, map.get());
    renderer.setState(ZEL::kAudioRunning);
}

// Pushes the stream's first ten units.
void pushTenUnits(AudioRendererPrivate& renderer, const AdtsStream& stream) {
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(renderer.pushData(0, stream.units[i].data(), stream.units[i].size()), 0);
    }
}

// Asks for a drain and reads what comes out until `done` holds (or 20 s passed).
template <typename F>
bool drainReadingUntil(AudioRendererPrivate& renderer, F done) {
    renderer.setState(ZEL::kAudioDraining);
    std::vector<int16_t> chunk(kReadChunk);
    return waitFor(
        [&] {
            uint64_t got = 0;
            renderer.readInt16(kReadChunk, chunk.data(), &got);
            return done();
        },
        20000);
}

// Pushes the stream's units from `*next` on, reading whatever is ready in between, until
// `samples` have come out (or 20 s passed); returns what was read and leaves `*next` at the
// first unit not pushed. Waiting for the count rather than for a quiet moment: a loaded machine
// can leave the last block unrendered for any time.
std::vector<int16_t> pushAndHear(AudioRendererPrivate& renderer, const AdtsStream& stream,
                                 size_t* next, size_t samples) {
    std::vector<int16_t> out;
    std::vector<int16_t> chunk(kReadChunk);
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (out.size() < samples && Clock::now() < until) {
        while (*next < stream.units.size()) {
            const auto& u = stream.units[*next];
            if (renderer.pushData(0, u.data(), u.size()) != 0) break;
            ++*next;
        }
        uint64_t got = 0;
        if (renderer.readInt16(kReadChunk, chunk.data(), &got) == ZEL::kReadDelivered) {
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return out;
}

// Perceptual noise substitution draws from a seeded generator: one seed for every decoder
// makes the renderer's decoder and the reference decode agree sample for sample.
uint32_t fixedSeed() {
    return 12345;
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
        renderer.addObserver(audiotest::unowned(&events));
    }
    void TearDown() override {
        renderer.removeObserver(&events);
        renderer.close();
    }
    // Configured output, an AAC input with a record that routes by channel count.
    void openAac(const char* file, MetadataMap metadata = MetadataMap::cameraRecord(0)) {
        ASSERT_TRUE(audiotest::readAdts(audiotest::fixture(file), &stream)) << file;
        ASSERT_EQ(renderer.configure(2, 1, 2), 0);
        ASSERT_EQ(renderer.initAac(0, stream.config.data(), stream.config.size()), 0);
        map = std::make_unique<MetadataMap>(std::move(metadata));
        renderer.addMetadataChange(0, map->get());
    }
    // Every unit from `first` on through the renderer (pushAndHear).
    std::vector<int16_t> playThrough(size_t samples, size_t first = 0) {
        size_t next = first;
        return pushAndHear(renderer, stream, &next, samples);
    }

    RecordingOutput output;
    RecordingInputObserver events;
    AudioRendererPrivate renderer{&output};
    AdtsStream stream;
    std::unique_ptr<MetadataMap> map;
};

TEST_F(RendererTest, UnconfiguredRendererRefusesReadsAndPackets) {
    int16_t buffer[16];
    uint64_t written = 9;
    EXPECT_EQ(renderer.readInt16(16, buffer, &written), ZEL::kReadNotReady);
    EXPECT_EQ(written, 0u);
    const uint8_t bytes[4] = {};
    EXPECT_EQ(renderer.pushData(0, bytes, 4), ZEL::kRendererNotReady);
    EXPECT_EQ(renderer.flush(), ZEL::kRendererFlushNotReady);
    EXPECT_FALSE(renderer.isReady());
    EXPECT_FALSE(renderer.hasInput());
}

TEST_F(RendererTest, ConfigureAcceptsOnlyKnownOutputs) {
    struct Case {
        uint8_t channels;
        int mode, format, result;
    };
    const Case cases[] = {{2, 1, 2, 0},   {8, 2, 0, 0},   {1, 1, 2, 300}, {9, 2, 2, 300},
                          {4, 1, 2, 300}, {2, 3, 2, 300}, {2, 1, 3, 300}, {2, -1, 0, 300}};
    for (const Case& c : cases) {
        EXPECT_EQ(renderer.configure(c.channels, c.mode, c.format), c.result)
            << int(c.channels) << " " << c.mode << " " << c.format;
    }
}

TEST_F(RendererTest, StreamIndexAboveOneIsRefused) {
    renderer.configure(2, 1, 2);
    EXPECT_EQ(renderer.initPcm(2, 2, 48000), ZEL::kRendererNotSupported);
    EXPECT_FALSE(renderer.hasInput());
}

TEST_F(RendererTest, EmptyMetadataMapNeverBecomesReady) {
    ZEL::AudioMetadataMap empty(ZEL::currentAllocator());
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    renderer.configure(2, 1, 2);
    EXPECT_EQ(renderer.initAac(0, stream.config.data(), stream.config.size()), 0);
    renderer.addMetadataChange(0, &empty);
    EXPECT_TRUE(renderer.hasInput());
    EXPECT_FALSE(renderer.isReady());
    EXPECT_FALSE(renderer.hasMetadata());
    EXPECT_EQ(renderer.pushData(0, stream.units[0].data(), stream.units[0].size()),
              ZEL::kRendererNotReady);
    EXPECT_EQ(output.outputReady, 0);
}

TEST_F(RendererTest, StereoAacComesOutAsDecodedWithoutGapOrRepeat) {
    openAac("stereo.aac");
    EXPECT_TRUE(renderer.isReady());
    EXPECT_EQ(output.outputReady, 1);
    renderer.setState(ZEL::kAudioRunning);
    const std::vector<int16_t> want = decodeDirect(stream);
    const std::vector<int16_t> got = playThrough(want.size());
    ASSERT_GT(want.size(), 100000u);
    // Whole 512-frame blocks come out; the last partial block is padded with silence.
    ASSERT_GE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
    // One consumption report per decoded frame read by the output.
    EXPECT_EQ(events.consumed.load(), int(stream.units.size()));
    EXPECT_GT(output.samplesAvailable.load(), 0);
}

// A seek: the old position was decoded and partly played, then the input is stopped and
// flushed, and the units of the new position come in. Their sound must be what a new decoder
// makes of them: a decoder that kept the old frame's end began the new sound with a slice of
// the old position (as far ahead of it as the reader had fed).
TEST_F(RendererTest, AfterAFlushTheNewUnitsDecodeAsAFreshStreamWould) {
    openAac("stereo.aac");
    renderer.setState(ZEL::kAudioRunning);
    for (size_t i = 0; i < 40; ++i) {
        ASSERT_EQ(renderer.pushData(0, stream.units[i].data(), stream.units[i].size()), 0);
    }
    std::vector<int16_t> chunk(kReadChunk);
    uint64_t got = 0;
    ASSERT_TRUE(waitFor(
        [&] { return renderer.readInt16(kReadChunk, chunk.data(), &got) == ZEL::kReadDelivered; }));
    renderer.setState(ZEL::kAudioStopped);
    ASSERT_EQ(renderer.flush(), 0);
    renderer.setState(ZEL::kAudioRunning);
    const size_t target = 100;
    const std::vector<int16_t> want = decodeDirect(stream, target);
    const std::vector<int16_t> after = playThrough(want.size(), target);
    ASSERT_GT(want.size(), 50000u);
    ASSERT_GE(after.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(after[i], want[i]) << "sample " << i << " after the flush";
    }
}

// A sound sample the file could not give (a lost packet) is silence as long as a frame, and the
// units after it decode as a fresh stream would (the frame before the gap rings into nothing),
// the first of them faded in (never louder than decoded afresh); the sound before it is
// untouched. Every unit, lost or not, is reported consumed once.
TEST_F(RendererTest, ALostUnitIsAFrameOfSilenceAndTheSoundAfterItDecodesAfresh) {
    openAac("stereo.aac");
    renderer.setState(ZEL::kAudioRunning);
    constexpr size_t kLost = 40;
    const std::vector<int16_t> whole = decodeDirect(stream);
    const std::vector<int16_t> after = decodeDirect(stream, kLost + 1);
    const size_t frame = 2048;
    std::vector<int16_t> want(whole.begin(), whole.begin() + kLost * frame);
    want.insert(want.end(), frame, 0);
    want.insert(want.end(), after.begin(), after.end());
    size_t next = 0;
    for (; next < kLost; ++next) {
        ASSERT_TRUE(waitFor([&] {
            return renderer.pushData(0, stream.units[next].data(), stream.units[next].size()) == 0;
        }));
    }
    ZEL::TrellanMediaPacket lost(0, nullptr);
    lost.setLost(true);
    lost.setDurationUs(21333);
    ASSERT_EQ(renderer.pushPacket(0, &lost), 0);
    next = kLost + 1;
    const std::vector<int16_t> got = pushAndHear(renderer, stream, &next, want.size());
    ASSERT_GE(got.size(), want.size());
    const size_t fadedFrom = (kLost + 1) * frame, fadedTo = fadedFrom + frame;
    for (size_t i = 0; i < want.size(); ++i) {
        if (i < fadedFrom || i >= fadedTo) {
            ASSERT_EQ(got[i], want[i]) << "sample " << i;
        } else {
            ASSERT_LE(std::abs(got[i]), std::abs(want[i])) << "sample " << i << " faded in";
        }
    }
    EXPECT_TRUE(waitFor([&] { return events.consumed.load() == int(stream.units.size()); }));
    EXPECT_TRUE(events.errorList().empty()) << "a lost unit is no decoding failure";
}

// The same of raw PCM: a lost packet writes its duration's worth of zeros between the packets.
TEST_F(RendererTest, ALostPcmPacketIsSilenceOfItsDuration) {
    ASSERT_EQ(renderer.configure(2, 1, 2), 0);
    ASSERT_EQ(renderer.initPcm(0, 2, 48000), 0);
    MetadataMap m = MetadataMap::cameraRecord(0);
    renderer.addMetadataChange(0, m.get());
    renderer.setState(ZEL::kAudioRunning);
    std::vector<int16_t> packet(1000, 300);
    const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data());
    ZEL::TrellanMediaPacket lost(0, nullptr);
    lost.setLost(true);
    lost.setDurationUs(10000);  // 480 frames
    ASSERT_EQ(renderer.pushData(0, bytes, packet.size() * 2), 0);
    ASSERT_EQ(renderer.pushPacket(0, &lost), 0);
    ASSERT_EQ(renderer.pushData(0, bytes, packet.size() * 2), 0);
    std::vector<int16_t> want(packet);
    want.insert(want.end(), 960, 0);
    want.insert(want.end(), packet.begin(), packet.end());
    std::vector<int16_t> got, chunk(kReadChunk);
    ASSERT_TRUE(waitFor([&] {
        uint64_t n = 0;
        if (renderer.readInt16(kReadChunk, chunk.data(), &n) == ZEL::kReadDelivered)
            got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        return got.size() >= want.size();
    }));
    got.resize(want.size());
    EXPECT_EQ(got, want);
}

// The lead-in (an encoder's priming, or a seek's pre-roll) is decoded and cut: the sound starts
// that many frames into the decoded sound, and the frames it cut count as played, so that the
// provider's count of packets in flight comes back to 0.
TEST_F(RendererTest, LeadInIsCutFromTheDecodedSoundAndCountsAsPlayed) {
    openAac("stereo.aac");
    const uint64_t leadInFrames = 1536;  // a frame and a half: the cut ends inside a frame
    ASSERT_TRUE(renderer.skipLeadIn(leadInFrames * 1000000 / 48000));
    renderer.setState(ZEL::kAudioRunning);
    const std::vector<int16_t> decoded = decodeDirect(stream);
    const size_t cut = leadInFrames * 2;
    const std::vector<int16_t> got = playThrough(decoded.size() - cut);
    ASSERT_GT(decoded.size(), cut + 100000);
    ASSERT_GE(got.size(), decoded.size() - cut);
    for (size_t i = 0; i + cut < decoded.size(); ++i) {
        ASSERT_EQ(got[i], decoded[i + cut]) << "sample " << i;
    }
    EXPECT_EQ(events.consumed.load(), int(stream.units.size()));
}

TEST_F(RendererTest, DrainReportsDrainingThenStopsOnce) {
    openAac("stereo.aac");
    renderer.setState(ZEL::kAudioRunning);
    // Everything queued; the test has read nothing, so the input cannot run dry yet.
    size_t pushed = 0;
    std::vector<int16_t> chunk(kReadChunk);
    uint64_t got = 0;
    while (pushed < stream.units.size()) {
        const auto& u = stream.units[pushed];
        if (renderer.pushData(0, u.data(), u.size()) == 0) {
            ++pushed;
        } else {
            renderer.readInt16(kReadChunk, chunk.data(), &got);
        }
    }
    renderer.setState(ZEL::kAudioDraining);
    EXPECT_EQ(renderer.state(), ZEL::kAudioDraining);
    EXPECT_TRUE(renderer.isReady());
    const bool stopped = waitFor([&] {
        renderer.readInt16(kReadChunk, chunk.data(), &got);
        return renderer.state() == ZEL::kAudioStopped;
    });
    ASSERT_TRUE(stopped);
    // The input says STOPPED just before its thread tells the output.
    EXPECT_TRUE(waitFor([&] { return output.stopped.load() > 0; }));
    EXPECT_EQ(output.stopped, 1);
    EXPECT_FALSE(renderer.isReady());
    // The next packet makes the input ready again.
    EXPECT_EQ(renderer.pushData(0, stream.units[0].data(), stream.units[0].size()), 0);
    EXPECT_TRUE(renderer.isReady());
}

TEST_F(RendererTest, FlushCancelsAPendingDrain) {
    // A seek near the end of a file: the reader has reached the end (drain pending) while the
    // sound still plays; the seek stops and flushes, and the next run must not end the first
    // time its input runs dry.
    openAac("stereo.aac");
    renderer.setState(ZEL::kAudioRunning);
    for (size_t i = 0; i < 20; ++i) {
        renderer.pushData(0, stream.units[i].data(), stream.units[i].size());
    }
    renderer.setState(ZEL::kAudioDraining);
    renderer.setState(ZEL::kAudioStopped);
    EXPECT_EQ(renderer.flush(), 0);
    renderer.setState(ZEL::kAudioRunning);
    EXPECT_EQ(renderer.state(), ZEL::kAudioRunning);
    const int stoppedBefore = output.stopped;
    ASSERT_EQ(renderer.pushData(0, stream.units[0].data(), stream.units[0].size()), 0);
    std::vector<int16_t> chunk(kReadChunk);
    uint64_t got = 0;
    // Read everything: the input runs dry, which is an underrun now, not the end of a drain.
    ASSERT_TRUE(waitFor([&] {
        renderer.readInt16(kReadChunk, chunk.data(), &got);
        return events.underruns.load() > 0;
    }));
    EXPECT_EQ(renderer.state(), ZEL::kAudioRunning);
    EXPECT_EQ(output.stopped, stoppedBefore);
    EXPECT_TRUE(renderer.isReady());
}

// A renderer on the AAC path whose audio thread is held at one point of its pass (at most
// holdAtMostMs) with sound of the old position in hand: 40 units pushed, the first taken by the
// thread. The gate outlives the renderer's threads; the observer outlives the renderer.
struct HeldAacRenderer {
    audiotest::AudioThreadGate gate;
    PullOnceOutput output;
    RecordingInputObserver events;
    AudioRendererPrivate renderer{&output};
    MetadataMap map = MetadataMap::cameraRecord(0);

    // Call under ASSERT_NO_FATAL_FAILURE.
    void holdAt(ZEL::AudioPassPoint point, const AdtsStream& stream, int holdAtMostMs) {
        // Only the conversion happens on the audio thread; every other point is reached before
        // anything is pulled, and the test reads the rest itself.
        if (point == ZEL::AudioPassPoint::kBlockConverted) output.pullFrom = &renderer;
        renderer.addObserver(audiotest::unowned(&events));
        ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, map));
        gate.arm(point, holdAtMostMs);
        for (size_t i = 0; i < 40; ++i) {
            ASSERT_EQ(renderer.pushData(0, stream.units[i].data(), stream.units[i].size()), 0);
        }
        ASSERT_TRUE(gate.waitHeld()) << "the audio thread did not get there";
    }
};

// The index of the first sample where `heard` and `want` differ: want.size() when none does.
size_t firstDifference(const std::vector<int16_t>& heard, const std::vector<int16_t>& want) {
    size_t first = 0;
    while (first < want.size() && first < heard.size() && heard[first] == want[first]) ++first;
    return first;
}

// A busy machine can keep the audio thread from running in the middle of a pass for seconds:
// here it is held with sound of the old position in hand, at each point of its pass: a unit
// decoded and not yet written, the same unit about to be written into the sample ring, the unit
// copied into the ring and not yet published, a block's samples copied out of the ring and not
// yet taken (the thread held the ring's lock over both copies, and the flush waited for it: the
// reader thread's at a seek or a rejoin of the sound, the host's at a close), and a block
// rendered and not yet handed to the output. The seek's state change and flush must not wait for
// it; the same goes for the output's conversion of a block's samples on that thread (the
// post-processor converted under its block lock, which the flush takes). The flush reports what
// it dropped as played before it returns (the provider counts the
// units in flight by those reports), and what the thread held must not be heard after the flush:
// what comes out is the new units' own sound, decoded as a new stream's.
TEST(RendererRuns, ASeekNeitherWaitsForAHeldThreadNorPlaysWhatItHeld) {
    struct Case {
        const char* where;
        ZEL::AudioPassPoint point;
        // Units the flush reports as played: the 39 still queued behind the one the thread
        // took, and that one too when it lay whole in the ring (the thread held only a copy).
        int reportedByTheFlush;
    };
    const Case cases[] = {
        {"a decoded unit", ZEL::AudioPassPoint::kUnitDecoded, 39},
        {"a unit handed over", ZEL::AudioPassPoint::kUnitHandedOver, 39},
        {"a unit copied into the ring", ZEL::AudioPassPoint::kRingWriteCopied, 39},
        {"a block copied out of the ring", ZEL::AudioPassPoint::kRingReadCopied, 40},
        {"a rendered block", ZEL::AudioPassPoint::kBlockRendered, 39},
        // All 40: the samples under conversion were not delivered, and the flush drops them.
        {"a block's samples converted for the output", ZEL::AudioPassPoint::kBlockConverted, 40},
    };
    // A flush that waits for the thread ends with the hold, and fails; it does not hang.
    constexpr int kHoldAtMostMs = 10000;
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    const size_t target = 70;
    const std::vector<int16_t> want = decodeDirect(stream, target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        HeldAacRenderer held;
        ASSERT_NO_FATAL_FAILURE(held.holdAt(c.point, stream, kHoldAtMostMs));
        audiotest::AudioThreadGate& gate = held.gate;
        PullOnceOutput& output = held.output;
        RecordingInputObserver& events = held.events;
        AudioRendererPrivate& renderer = held.renderer;

        const auto t0 = Clock::now();
        renderer.setState(ZEL::kAudioStopped);
        EXPECT_EQ(renderer.flush(), 0);
        const double ms = msSince(t0);
        std::printf("%s: stop and flush with the audio thread held took %.1f ms\n", c.where, ms);
        EXPECT_TRUE(gate.held()) << "the seek waited " << ms << " ms for the held audio thread";
        EXPECT_LT(ms, 1000.0);
        // The thread took the first unit and was held with it (or with its first block): the 39
        // units still queued are reported by the flush itself.
        EXPECT_EQ(events.consumed.load(), c.reportedByTheFlush);

        renderer.setState(ZEL::kAudioRunning);
        gate.release();
        // What the thread held is dropped once it runs again, and counts as played: the unit,
        // or its block (read from the ring before the flush, counted by nothing else).
        EXPECT_TRUE(waitFor([&] { return events.consumed.load() >= 40; }))
            << "what the held thread dropped was not reported as played";
        if (output.pullFrom.load()) {
            // The pull whose conversion was held began before the flush: it delivers nothing.
            EXPECT_TRUE(waitFor([&] { return output.pulled.load(); }));
            EXPECT_EQ(output.delivered.load(), 0u) << "the held conversion was delivered";
        }
        size_t next = target;
        const std::vector<int16_t> heard = pushAndHear(renderer, stream, &next, want.size());
        ASSERT_EQ(heard.size(), want.size()) << "the new units did not all come out";
        EXPECT_FALSE(gate.timedOut());
        const size_t first = firstDifference(heard, want);
        EXPECT_EQ(first, want.size())
            << "sample " << first << " after the seek is not the new units'";
        renderer.removeObserver(&events);
        renderer.close();
    }
}

// Where the audio thread can be held on a unit's way from the decoder to the output.
struct HeldPoint {
    const char* where;
    ZEL::AudioPassPoint point;
};
const std::vector<HeldPoint> kUnitPathPoints = {
    {"a decoded unit", ZEL::AudioPassPoint::kUnitDecoded},
    {"a unit handed over", ZEL::AudioPassPoint::kUnitHandedOver},
    {"a unit copied into the ring", ZEL::AudioPassPoint::kRingWriteCopied},
    {"a block copied out of the ring", ZEL::AudioPassPoint::kRingReadCopied},
    {"a rendered block", ZEL::AudioPassPoint::kBlockRendered},
    {"a block's samples converted for the output", ZEL::AudioPassPoint::kBlockConverted},
};

// The next file's input is set up while the audio thread of the one before is held in the middle
// of its pass, with sound of the old file in hand (as in the seek above). The init used to join
// that thread, and the next file's reader thread waited for as long as it was held. The init
// returns at once; the new input plays the new units exactly as decoded afresh while the old
// thread is still held, so it shares nothing with it (ring, post-processor, decoder); once the old
// thread runs again it hands nothing on and reports to nobody (the observers are the next file's
// by then), ends, and is freed with everything it owned.
TEST(RendererInputs, ANewInputNeitherWaitsForTheOldThreadNorSharesAnythingWithIt) {
    const std::vector<HeldPoint>& cases = kUnitPathPoints;
    // An init that waits for the thread ends with the hold, and fails; it does not hang.
    constexpr int kHoldAtMostMs = 10000;
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    const size_t target = 70;
    const std::vector<int16_t> want = decodeDirect(stream, target);
    for (const HeldPoint& c : cases) {
        SCOPED_TRACE(c.where);
        HeldAacRenderer held;
        ASSERT_NO_FATAL_FAILURE(held.holdAt(c.point, stream, kHoldAtMostMs));
        audiotest::AudioThreadGate& gate = held.gate;
        PullOnceOutput& output = held.output;
        RecordingInputObserver& events = held.events;
        AudioRendererPrivate& renderer = held.renderer;

        const auto t0 = Clock::now();
        MetadataMap newMap = MetadataMap::cameraRecord(0);
        ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, newMap));
        const double ms = msSince(t0);
        std::printf("%s: the next input set up in %.1f ms\n", c.where, ms);
        EXPECT_TRUE(gate.held()) << "the init waited " << ms << " ms for the old thread";
        EXPECT_LT(ms, 1000.0);
        size_t next = target;
        const std::vector<int16_t> heard = pushAndHear(renderer, stream, &next, want.size());
        EXPECT_TRUE(gate.held()) << "the new input played only once the old thread ran";
        ASSERT_EQ(heard.size(), want.size()) << "the new units did not all come out";
        const size_t first = firstDifference(heard, want);
        EXPECT_EQ(first, want.size()) << "sample " << first << " is not the new units'";
        EXPECT_EQ(renderer.retiredInputsLeft(), 1) << "the old input went while its thread ran";

        // The pull whose conversion was held belonged to the old input: nothing of it.
        audiotest::expectTheRetiredInputEndsUnheard(renderer, gate, events, output);
        EXPECT_FALSE(gate.timedOut());
        renderer.removeObserver(&events);
        renderer.close();
    }
}

// Records the output's set-ups, stops and flushes in order (R, S, F); once given a renderer, it
// pulls from it once on the audio thread, as PullOnceOutput does.
// Records the order in which the output hears of set-ups (R, when kSetUps), stops (S) and
// flushes (F).
template <typename Base, bool kSetUps>
class NoteOrderOf : public Base {
public:
    void onOutputReady() override {
        Base::onOutputReady();
        if (kSetUps) note('R');
    }
    void onFlush() override {
        Base::onFlush();
        note('F');
    }
    void onStopped() override {
        Base::onStopped();
        note('S');
    }
    std::string order() {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_;
    }

private:
    void note(char c) {
        std::lock_guard<std::mutex> lock(mutex_);
        order_ += c;
    }
    std::mutex mutex_;
    std::string order_;
};
using NoteOrderOutput = NoteOrderOf<PullOnceOutput, true>;

// The old file's audio thread is held at one point of its pass (as in the seek above), or in the
// delivery of its output notes at the end of its drain, or with a report's share of an observer
// taken from the input's list, while the host stops, flushes and closes the file, sets the next
// one up, pauses it, resumes it and seeks in it. None of these calls waits for the old thread
// (the close took the observers' lock the report held). The old input's stop and flush reach the
// output at once, or, left to its held thread, never: the flush is told by the next input first
// instead. The next input's set-up, stop, stop and flush then reach the output in that order at
// once (they were left to the old thread, which held the one delivery of every input's notes:
// the pause's stop came after the resume, the seek's flush only when the old thread ran again);
// the next input's sound is its own from its first unit, and the seek's from the target. Once the
// old thread runs again, nothing it was left reaches the output (its stop and flush came then,
// in the middle of the next input's sound).
TEST(RendererInputs, TheNextInputsControlsReachTheOutputInOrderWhileTheOldThreadIsHeld) {
    std::vector<HeldPoint> cases = kUnitPathPoints;
    cases.push_back(
        {"the delivery of the output's notes at a drain's end", ZEL::AudioPassPoint::kOutputNotes});
    cases.push_back({"a report's share of an observer", ZEL::AudioPassPoint::kObserversListed});
    // A call that waits for the thread ends with the hold, and fails; it does not hang.
    constexpr int kHoldAtMostMs = 10000;
    // The next input's set-up, its pause's stop, its seek's stop and flush (the resume tells the
    // output nothing: the host starts its output itself).
    const std::string kNextInputsNotes = "RSSF";
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    const size_t target = 70;
    const std::vector<int16_t> fromTheStart = decodeDirect(stream);
    const std::vector<int16_t> fromTheTarget = decodeDirect(stream, target);
    // Heard from the next input's start before the pause: a quarter of a second.
    const size_t startHeard = 48000 * 2 / 4;
    ASSERT_GT(fromTheStart.size(), startHeard);
    for (const HeldPoint& c : cases) {
        SCOPED_TRACE(c.where);
        audiotest::AudioThreadGate gate;
        NoteOrderOutput output;
        RecordingInputObserver events;
        AudioRendererPrivate renderer(&output);
        MetadataMap map = MetadataMap::cameraRecord(0);
        if (c.point == ZEL::AudioPassPoint::kBlockConverted) output.pullFrom = &renderer;
        renderer.addObserver(audiotest::unowned(&events));
        ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, map));
        gate.arm(c.point, kHoldAtMostMs);
        if (c.point == ZEL::AudioPassPoint::kOutputNotes) {
            ASSERT_NO_FATAL_FAILURE(pushTenUnits(renderer, stream));
            ASSERT_TRUE(drainReadingUntil(renderer, [&] { return gate.held(); }))
                << "the drain did not end";
        } else if (c.point != ZEL::AudioPassPoint::kObserversListed) {
            // (With nothing pushed the thread runs dry and reports an underrun.)
            for (size_t i = 0; i < 40; ++i) {
                ASSERT_EQ(renderer.pushData(0, stream.units[i].data(), stream.units[i].size()), 0);
            }
        }
        ASSERT_TRUE(gate.waitHeld()) << "the audio thread did not get there";
        const size_t told = output.order().size();
        // The old input's stop and flush, delivered at once; left to the thread that holds their
        // delivery, the flush comes first of the next input's.
        const std::string notes = c.point == ZEL::AudioPassPoint::kOutputNotes
                                      ? "F" + kNextInputsNotes
                                      : "SF" + kNextInputsNotes;

        const auto t0 = Clock::now();
        // (A drained input stands stopped already: played on first, its stop is a note too.)
        renderer.setState(ZEL::kAudioRunning);
        renderer.setState(ZEL::kAudioStopped);
        EXPECT_EQ(renderer.flush(), 0);
        renderer.close();
        const double closeMs = msSince(t0);
        MetadataMap nextMap = MetadataMap::cameraRecord(0);
        ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, nextMap));
        size_t next = 0;
        const std::vector<int16_t> start = pushAndHear(renderer, stream, &next, startHeard);
        const auto t1 = Clock::now();
        renderer.setState(ZEL::kAudioStopped);
        renderer.setState(ZEL::kAudioRunning);
        renderer.setState(ZEL::kAudioStopped);
        EXPECT_EQ(renderer.flush(), 0);
        renderer.setState(ZEL::kAudioRunning);
        const double controlsMs = msSince(t1);
        std::printf(
            "%s: stop, flush and close %.1f ms, the next input's pause, resume and seek "
            "%.1f ms\n",
            c.where, closeMs, controlsMs);
        EXPECT_TRUE(gate.held()) << "a call waited for the old thread";
        EXPECT_LT(closeMs, 1000.0);
        EXPECT_LT(controlsMs, 1000.0);
        EXPECT_EQ(output.order().substr(told), notes) << "R: a set-up, S: a stop, F: a flush";
        ASSERT_GE(start.size(), startHeard) << "the next input was not heard";
        EXPECT_EQ(firstDifference(start, fromTheStart), start.size())
            << "the next input's sound is not its own from its start";
        next = target;
        const std::vector<int16_t> heard =
            pushAndHear(renderer, stream, &next, fromTheTarget.size());
        ASSERT_EQ(heard.size(), fromTheTarget.size()) << "the seek's units did not all come out";
        const size_t first = firstDifference(heard, fromTheTarget);
        EXPECT_EQ(first, fromTheTarget.size()) << "sample " << first << " after the seek";

        audiotest::expectTheRetiredInputEndsUnheard(renderer, gate, events, output);
        EXPECT_FALSE(gate.timedOut());
        EXPECT_EQ(output.order().substr(told), notes)
            << "the old thread's notes reached the output once it ran again";
        renderer.removeObserver(&events);
        renderer.close();
    }
}

TEST_F(RendererTest, FlushWhileSuspendedEmptiesEverything) {
    openAac("stereo.aac");
    renderer.setState(ZEL::kAudioRunning);
    for (size_t i = 0; i < 40; ++i) {
        renderer.pushData(0, stream.units[i].data(), stream.units[i].size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    renderer.setState(ZEL::kAudioStopped);
    EXPECT_EQ(output.stopped, 1);
    const int flushesBefore = output.flushes;
    const auto t0 = Clock::now();
    EXPECT_EQ(renderer.flush(), 0);
    // Carried out on this thread, without waiting for the audio thread's next pass.
    EXPECT_LT(msSince(t0), 600.0);
    EXPECT_EQ(output.flushes, flushesBefore + 1);
    EXPECT_EQ(renderer.pendingWork(), 0);
    int16_t buffer[64];
    uint64_t written = 0;
    EXPECT_EQ(renderer.readInt16(64, buffer, &written), ZEL::kReadNothing);
    // Every dropped frame was reported as consumed, so the provider's count is back at 0: by the
    // flush, or by the audio thread for a frame it was decoding as the flush came.
    EXPECT_TRUE(waitFor([&] { return events.consumed.load() >= 40; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(events.consumed.load(), 40);
}

TEST_F(RendererTest, NewInputWhileReadyFlushesTheOutputFirst) {
    openAac("stereo.aac");
    ASSERT_TRUE(renderer.isReady());
    EXPECT_EQ(output.flushes, 0);
    EXPECT_EQ(renderer.initAac(0, stream.config.data(), stream.config.size()), 0);
    EXPECT_EQ(output.flushes, 1);
    EXPECT_FALSE(renderer.isReady());
}

TEST_F(RendererTest, RawPcmRunsDryAndDrainsLikeAac) {
    ASSERT_EQ(renderer.configure(2, 1, 2), 0);
    ASSERT_EQ(renderer.initPcm(0, 2, 48000), 0);
    MetadataMap m = MetadataMap::cameraRecord(0);
    renderer.addMetadataChange(0, m.get());
    ASSERT_TRUE(renderer.isReady());
    renderer.setState(ZEL::kAudioRunning);
    std::vector<int16_t> packet(4000);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = int16_t(i);
    const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data());
    ASSERT_EQ(renderer.pushData(0, bytes, packet.size() * 2), 0);
    // Nothing more comes: the provider hears of the underrun.
    ASSERT_TRUE(waitFor([&] { return events.underruns.load() > 0; }, 1000));
    renderer.setState(ZEL::kAudioDraining);
    // The drain completes once the output has taken the last block; what was pushed comes out
    // in order.
    std::vector<int16_t> out(1024);
    uint64_t got = 0, total = 0;
    const bool stopped = waitFor(
        [&] {
            while (renderer.readInt16(1024, out.data(), &got) == ZEL::kReadDelivered) {
                for (uint64_t i = 0; i < got && total + i < packet.size(); ++i) {
                    EXPECT_EQ(out[i], packet[total + i]);
                }
                total += got;
            }
            return renderer.state() == ZEL::kAudioStopped;
        },
        1000);
    ASSERT_TRUE(stopped);
    // The input says STOPPED just before its thread tells the output.
    EXPECT_TRUE(waitFor([&] { return output.stopped.load() > 0; }));
    EXPECT_EQ(output.stopped, 1);
    EXPECT_FALSE(renderer.isReady());
    // The copy path passes a short last block through as it is.
    EXPECT_EQ(total, 4000u);
    // The period is one packet: 4000 samples read -> one report.
    EXPECT_EQ(events.consumed.load(), 1);
}

TEST_F(RendererTest, ProcessorSetUpFailureReachesTheObservers) {
    struct Case {
        const char* what;
        int channels;
        MetadataMap metadata;
    };
    Case cases[] = {
        {"3 channels", 3, MetadataMap::cameraRecord(0)},
        {"microphone array", 4, MetadataMap::cameraRecord(3)},
        {"44.1 kHz 5.0", 5, MetadataMap::cameraRecord(0)},
    };
    for (Case& c : cases) {
        events.errors.clear();
        renderer.configure(2, 1, 2);
        const int rate = std::string(c.what).find("44.1") != std::string::npos ? 44100 : 48000;
        ASSERT_EQ(renderer.initPcm(0, int16_t(c.channels), rate), 0);
        renderer.addMetadataChange(0, c.metadata.get());
        EXPECT_FALSE(renderer.isReady()) << c.what;
        EXPECT_EQ(events.errorList(), std::vector<int>{ZEL::kRendererNotReady}) << c.what;
        const uint8_t bytes[8] = {};
        EXPECT_EQ(renderer.pushData(0, bytes, 8), ZEL::kRendererNotReady) << c.what;
    }
}

TEST_F(RendererTest, RefusedDecoderConfigurationIsReportedOnce) {
    renderer.configure(2, 1, 2);
    const uint8_t garbage[2] = {0xF8, 0x00};  // object type 31 escape, truncated
    EXPECT_EQ(renderer.initAac(0, garbage, 2), 201);
    MetadataMap m = MetadataMap::cameraRecord(0);
    renderer.addMetadataChange(0, m.get());
    EXPECT_EQ(events.errorList(), std::vector<int>{201});
    EXPECT_FALSE(renderer.isReady());
}

TEST_F(RendererTest, SpatialTrackIsRefusedNotSilent) {
    renderer.configure(2, 1, 2);
    const uint8_t config[2] = {0x11, 0x90};
    EXPECT_EQ(renderer.initSpatial(0, config, 2, config, 2), ZEL::kRendererNotSupported);
    MetadataMap m = MetadataMap::cameraRecord(0);
    renderer.addMetadataChange(0, m.get());
    EXPECT_EQ(events.errorList(), std::vector<int>{ZEL::kRendererNotSupported});
    EXPECT_FALSE(renderer.isReady());
}

TEST_F(RendererTest, VolumeAndMuteReportChanges) {
    EXPECT_FALSE(renderer.setVolume(1.0));
    EXPECT_TRUE(renderer.setVolume(0.25));
    EXPECT_EQ(renderer.volume(), 0.25);
    EXPECT_TRUE(renderer.setVolume(NAN));
    EXPECT_TRUE(renderer.setVolume(NAN));
    EXPECT_FALSE(renderer.setMute(false));
    EXPECT_TRUE(renderer.setMute(true));
    EXPECT_TRUE(renderer.isMuted());
    renderer.setOutputLatency(16666);
    renderer.publishOutputLatency();
    EXPECT_EQ(events.latency.load(), 16666u);
    output.position = 1234;
    EXPECT_EQ(renderer.outputPosition(), 1234);
}

// A refused spatial track's eight-channel transport plays as a channel bed at the level of its
// spatial decode: 1/sqrt(8) under the volume. The volume a user sets scales that level; a change
// that dropped the transport's own gain made the bed 9 dB louder as soon as it was touched.
TEST_F(RendererTest, RefusedTransportKeepsItsLevelWhenTheVolumeChanges) {
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("eight.aac"), &stream));
    ASSERT_EQ(renderer.configure(2, 1, 2), 0);
    ASSERT_EQ(renderer.initSpatialTransport(0, stream.config.data(), stream.config.size()), 0);
    ASSERT_EQ(renderer.inputChannels(), 8);
    map = std::make_unique<MetadataMap>(MetadataMap::cameraRecord(0));
    renderer.addMetadataChange(0, map->get());
    ASSERT_TRUE(renderer.isReady());
    renderer.setState(ZEL::kAudioRunning);
    size_t next = 0;
    // The level in dB of the next `frames` stereo frames the renderer gives.
    auto levelDb = [&](size_t frames) {
        std::vector<int16_t> chunk(kReadChunk);
        double energy = 0;
        size_t got = 0;
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (got < 2 * frames && Clock::now() < until) {
            while (next < stream.units.size() &&
                   renderer.pushData(0, stream.units[next].data(), stream.units[next].size()) ==
                       0) {
                ++next;
            }
            uint64_t n = 0;
            const uint64_t want = std::min<uint64_t>(kReadChunk, 2 * frames - got);
            if (renderer.readInt16(want, chunk.data(), &n) != ZEL::kReadDelivered) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (uint64_t i = 0; i < n; ++i) energy += double(chunk[i]) * chunk[i];
            got += n;
        }
        EXPECT_EQ(got, 2 * frames);
        return 10 * std::log10(energy / (got > 0 ? got : 1) + 1e-9);
    };
    levelDb(12000);  // the renderer's start
    const double full = levelDb(12000);
    EXPECT_TRUE(renderer.setVolume(0.5));
    levelDb(4800);  // the blocks processed before the change
    const double half = levelDb(12000);
    // Half the volume is 6 dB down; the tones are steady, the processor linear at this level.
    EXPECT_NEAR(half - full, -6.02, 1.0) << "full volume " << full << " dB, half " << half;
}

TEST_F(RendererTest, ConcurrentFeedingReadingAndControlStayConsistent) {
    // The provider, a host output and the host's controls at once (run under ThreadSanitizer).
    openAac("stereo.aac");
    renderer.setState(ZEL::kAudioRunning);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<int16_t> chunk(kReadChunk);
        while (!stop) {
            uint64_t got = 0;
            renderer.readInt16(kReadChunk, chunk.data(), &got);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread host([&] {
        const VEK::Quaternion q{0, 0.1f, 0, 0.995f};
        double v = 1.0;
        while (!stop) {
            renderer.setVolume(v = (v == 1.0 ? 0.5 : 1.0));
            renderer.setHeadOrientation(&q);
            renderer.outputPosition();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    size_t next = 0;
    int round = 0;
    while (Clock::now() < until) {
        const auto& u = stream.units[next % stream.units.size()];
        if (renderer.pushData(0, u.data(), u.size()) == 0) ++next;
        if (++round % 50 == 0) {
            renderer.setState(ZEL::kAudioSuspending);
            renderer.flush();
            renderer.setState(ZEL::kAudioRunning);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop = true;
    reader.join();
    host.join();
    EXPECT_GT(next, 100u);
    EXPECT_TRUE(renderer.isReady());
}

// The file provider holds its feed lock while it changes the audio state or flushes, and takes
// the same lock in its consumption handler, which the audio thread calls from inside a pull.
class FeedLockedObserver : public ZEL::AudioInputBufferObserver {
public:
    void onOutputLatency(uint64_t) override {}
    void onSamplesConsumed(uint8_t) override {
        std::lock_guard<std::recursive_mutex> l(feedLock);
        ++consumed;
    }
    void onBufferUnderrun(uint8_t) override {}
    void onError(int) override {}
    std::recursive_mutex feedLock;
    std::atomic<int> consumed{0};
};

// An output that pulls from inside onSamplesAvailable, on the audio thread, as the default
// output does.
class PullingOutput : public RecordingOutput {
public:
    void onSamplesAvailable() override {
        int16_t chunk[kReadChunk];
        uint64_t got = 0;
        while (renderer->readInt16(kReadChunk, chunk, &got) == ZEL::kReadDelivered) {
        }
    }
    AudioRendererPrivate* renderer = nullptr;
};

TEST(RendererHandshake, ControlCallsDoNotWaitForAnObserverBlockedOnTheCallersLock) {
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    PullingOutput output;
    AudioRendererPrivate renderer(&output);
    output.renderer = &renderer;
    FeedLockedObserver provider;
    renderer.addObserver(audiotest::unowned(&provider));
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    renderer.configure(2, 1, 2);
    renderer.initAac(0, stream.config.data(), stream.config.size());
    MetadataMap m = MetadataMap::cameraRecord(0);
    renderer.addMetadataChange(0, m.get());
    ASSERT_TRUE(renderer.isReady());
    renderer.setState(ZEL::kAudioRunning);
    for (int round = 0; round < 3; ++round) {
        if (round > 0) renderer.setState(ZEL::kAudioRunning);
        size_t pushed = 0;
        for (const auto& u : stream.units) {
            if (renderer.pushData(0, u.data(), u.size()) == 0) ++pushed;
        }
        ASSERT_GT(pushed, 100u);
        std::unique_lock<std::recursive_mutex> feed(provider.feedLock);
        // The audio thread decodes, pulls and soon blocks in the handler.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const int before = provider.consumed;
        const auto t0 = Clock::now();
        renderer.setState(ZEL::kAudioStopped);
        EXPECT_EQ(renderer.flush(), 0);
        EXPECT_LT(msSince(t0), 200.0) << "round " << round;
        // The dropped frames were reported on this thread, inside the caller's lock.
        EXPECT_GT(provider.consumed.load(), before);
        feed.unlock();
        ASSERT_TRUE(waitFor([&] { return renderer.pendingWork() == 0; }, 1000));
    }
    renderer.removeObserver(&provider);
    renderer.close();
}

// ---- observers ----

// An input with nothing to decode reports an underrun at every pass of its audio thread: a
// steady stream of reports to its observers, on that thread.
class StarvedRenderer {
public:
    StarvedRenderer() {
        dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
        EXPECT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
        renderer.addObserver(audiotest::unowned(&events));
        renderer.configure(2, 1, 2);
        renderer.initAac(0, stream.config.data(), stream.config.size());
        renderer.addMetadataChange(0, map.get());
        EXPECT_TRUE(renderer.isReady());
        renderer.setState(ZEL::kAudioRunning);
    }
    ~StarvedRenderer() {
        renderer.removeObserver(&events);
        renderer.close();
    }
    // Waits for `n` more reports on the audio thread (a generous bound for a loaded machine).
    bool moreUnderruns(int n) {
        const int from = events.underruns.load();
        return waitFor([&] { return events.underruns.load() >= from + n; }, 20000);
    }

    AdtsStream stream;
    MetadataMap map = MetadataMap::cameraRecord(0);
    RecordingOutput output;
    RecordingInputObserver events;
    AudioRendererPrivate renderer{&output};
};

// Counts its underrun reports, those after its removal apart; the next report can be held
// inside the call until let go, as a busy machine can stop the audio thread there. Says when it
// is destroyed (through `gone`, when set).
class HoldingObserver : public ZEL::AudioInputBufferObserver {
public:
    ~HoldingObserver() override {
        if (gone) *gone = true;
    }
    void onOutputLatency(uint64_t) override {}
    void onSamplesConsumed(uint8_t) override {}
    void onError(int) override {}
    void onBufferUnderrun(uint8_t) override {
        if (removed) ++callsAfterRemoval;
        ++calls;
        inCall = true;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (holdNext) {
                holdNext = false;
                held = true;
                changed.notify_all();
                changed.wait(lock, [this] { return !held; });
            }
        }
        if (removeSelfFrom) removeSelfFrom->removeObserver(this);
        inCall = false;
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return held; });
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool holdNext = false;
    bool held = false;
    std::atomic<bool> inCall{false};
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    std::atomic<int> calls{0};
    ZEL::AudioInput* removeSelfFrom = nullptr;
    std::atomic<bool>* gone = nullptr;
};

// The file provider removes its reports' objects from the input at every stop and load, and lets
// them go right after. The audio thread is held inside a report to the first of two observers,
// for as long as a busy machine can stop it there: removing both returns at once, the one whose
// report runs stays alive until that report returns (its share is the renderer's, then) and is
// destroyed then, and the other, removed meanwhile, is not called by the report that was on its
// way to it. The removal used to wait for the report, and the provider's close with it.
TEST(RendererObservers, RemovalReturnsAtOnceAndAReportUnderWayKeepsItsObserver) {
    // Generous for a loaded machine; the hold lasts until the test lets go.
    constexpr auto kRemovalWithin = std::chrono::seconds(2);
    StarvedRenderer input;
    std::atomic<bool> inFlightGone{false};
    auto inFlight = std::make_shared<HoldingObserver>();
    auto next = std::make_shared<HoldingObserver>();
    HoldingObserver* const held = inFlight.get();
    held->gone = &inFlightGone;
    held->holdNext = true;
    input.renderer.addObserver(inFlight);
    input.renderer.addObserver(next);
    ASSERT_TRUE(held->waitHeld()) << "no report reached the observer";

    std::promise<double> removal;
    std::thread remover([&] {
        const auto t0 = Clock::now();
        input.renderer.removeObserver(held);
        input.renderer.removeObserver(next.get());
        removal.set_value(msSince(t0));
    });
    std::future<double> removed = removal.get_future();
    const bool returned = removed.wait_for(kRemovalWithin) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the removal waited for the report under way";
    EXPECT_TRUE(held->inCall.load());
    next->removed = true;
    held->removed = true;
    // The owner lets it go, as the provider's destruction does.
    inFlight.reset();
    EXPECT_FALSE(inFlightGone.load()) << "destroyed while its report ran";
    held->letGo();
    remover.join();
    if (returned) std::printf("removal with a report held: %.1f ms\n", removed.get());
    EXPECT_TRUE(waitFor([&] { return inFlightGone.load(); }, 20000))
        << "the observer outlived the report that kept it";
    ASSERT_TRUE(input.moreUnderruns(5));
    EXPECT_EQ(next->callsAfterRemoval.load(), 0) << "a report started after the removal";
}

// An observer that removes itself from inside its own report, on the audio thread: the removal
// cannot wait for the call it is made from, and returns; nothing reaches the observer after.
TEST(RendererObservers, AnObserverRemovesItselfFromInsideItsReport) {
    StarvedRenderer input;
    HoldingObserver self;
    self.removeSelfFrom = &input.renderer;
    input.renderer.addObserver(audiotest::unowned(&self));
    ASSERT_TRUE(input.moreUnderruns(10)) << "the audio thread stood still after the removal";
    EXPECT_EQ(self.calls.load(), 1);
}

// ---- what the clock asks, against a thread held in its hand-over ----

// The playback clock asks the input whether it is ready, whether it has its metadata and where
// the output stands, under the file provider's state lock, which the host's frames take. The
// audio thread held the input lock while it handed decoded sound over: held there, none of
// those questions may wait for it.
TEST(RendererLocks, TheClocksQuestionsDoNotWaitForTheInputLock) {
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    // Lets go after 10 s: a question that waits is answered late, not never.
    constexpr int kHoldMs = 10000;
    audiotest::AudioThreadGate gate;
    RecordingOutput output;
    AudioRendererPrivate renderer(&output);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    MetadataMap map = MetadataMap::cameraRecord(0);
    ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, map));
    output.position = 4321;
    gate.arm(ZEL::AudioPassPoint::kUnitHandedOver, kHoldMs);
    ASSERT_NO_FATAL_FAILURE(pushTenUnits(renderer, stream));
    ASSERT_TRUE(gate.waitHeld());
    const auto t0 = Clock::now();
    EXPECT_TRUE(renderer.isReady());
    EXPECT_TRUE(renderer.hasMetadata());
    EXPECT_EQ(renderer.outputPosition(), 4321);
    const double ms = msSince(t0);
    EXPECT_TRUE(gate.held()) << "the questions took " << ms << " ms";
    EXPECT_FALSE(gate.timedOut());
    gate.release();
    renderer.close();
}

// ---- the end of a drain against a seek ----

using OrderedOutput = NoteOrderOf<RecordingOutput, false>;  // stops and flushes

// The input drained to its end (the last sound handed over): the audio thread ends the drain
// and is held before it tells the output, and a seek comes meanwhile (stop, flush, run again).
// The seek must not wait for the held thread (it used to, for the whole hold). The drain's stop
// belongs to the run before the seek: the output may hear it before the flush, or not at all,
// never after it, where it stopped the new run's output for good (silence until the next seek).
TEST(RendererRuns, TheEndOfADrainNeverReachesTheOutputAfterASeeksFlush) {
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    audiotest::AudioThreadGate gate;
    OrderedOutput output;
    AudioRendererPrivate renderer(&output);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    MetadataMap map = MetadataMap::cameraRecord(0);
    ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, map));
    gate.arm(ZEL::AudioPassPoint::kDrainEnding, 10000);
    ASSERT_NO_FATAL_FAILURE(pushTenUnits(renderer, stream));
    ASSERT_TRUE(drainReadingUntil(renderer, [&] { return gate.held(); }))
        << "the drain did not end";
    ASSERT_EQ(output.order(), "");

    const auto t0 = Clock::now();
    renderer.setState(ZEL::kAudioStopped);
    renderer.flush();
    renderer.setState(ZEL::kAudioRunning);
    const double ms = msSince(t0);
    std::printf("a seek with the end of a drain held took %.1f ms\n", ms);
    EXPECT_TRUE(gate.held()) << "the seek waited " << ms << " ms for the held audio thread";
    EXPECT_LT(ms, 1000.0);
    gate.release();
    // The new run plays: its sound comes out, so the thread has passed the drain's end.
    ASSERT_TRUE(pushAndHearAUnit(renderer, stream)) << "after the seek";
    const std::string order = output.order();
    EXPECT_TRUE(order == "F" || order == "SF")
        << order << " (S: the drain's stop, F: the seek's flush)";
    EXPECT_EQ(renderer.state(), ZEL::kAudioRunning);
    renderer.close();
}

// Every run of sound that drains to its end stops the output once it has handed its last sound
// over: the first run, and one after a seek (stop, flush, run again), whose drain's stop is
// told apart from the runs before it by its run. A drain after a seek that recorded its run
// only after it posted its note found the note delivered against the run before it, and never
// stopped the output (its buffer then played on with nothing to play).
TEST(RendererRuns, TheEndOfADrainStopsTheOutputInEveryRun) {
    struct Case {
        const char* what;
        int seeks;
        // The output's events (S: stop, F: flush): a seek's stop and flush, then the drain's stop.
        const char* order;
    };
    const Case cases[] = {
        {"the first run", 0, "S"},
        {"after a seek", 1, "SFS"},
        {"after two seeks", 2, "SFSFS"},
    };
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OrderedOutput output;
        AudioRendererPrivate renderer(&output);
        MetadataMap map = MetadataMap::cameraRecord(0);
        ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, map));
        for (int seek = 0; seek < c.seeks; ++seek) {
            ASSERT_NO_FATAL_FAILURE(pushTenUnits(renderer, stream));
            renderer.setState(ZEL::kAudioStopped);
            EXPECT_EQ(renderer.flush(), 0);
            renderer.setState(ZEL::kAudioRunning);
        }
        ASSERT_NO_FATAL_FAILURE(pushTenUnits(renderer, stream));
        ASSERT_TRUE(drainReadingUntil(renderer, [&] {
            return renderer.state() == ZEL::kAudioStopped;
        })) << "the drain did not end";
        // The input says STOPPED just before its thread tells the output.
        waitFor([&] { return output.order().size() >= std::strlen(c.order); }, 5000);
        EXPECT_EQ(output.order(), c.order) << "S: a stop, F: a flush";
        renderer.close();
    }
}

// The input drained to its end and its own thread is held in the delivery of its notes (the
// end of the drain not yet told), while the host controls it, starting and pausing its output
// itself as the player does with its own. What the host asks for is told in its order: a resume
// and a pause leave nothing for the held thread to tell (the pause's stop, withdrawn by the
// resume, and the drain's end, void once the run plays again, would have stopped the output
// after the host started it, for good); a seek's flush, left to the held thread, comes once it
// runs, and nothing before it.
TEST(RendererRuns, AHeldDeliveryOfTheInputsOwnThreadTellsNothingTheHostUndidSince) {
    struct Case {
        const char* what;
        std::vector<int> states;  // kFlush: a flush
        const char* told;         // once the thread runs again (S: a stop, F: a flush)
    };
    constexpr int kFlush = -1;
    const Case cases[] = {
        {"a resume, a pause and a resume",
         {ZEL::kAudioRunning, ZEL::kAudioStopped, ZEL::kAudioRunning},
         ""},
        {"a seek", {ZEL::kAudioStopped, kFlush, ZEL::kAudioRunning}, "F"},
    };
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("stereo.aac"), &stream));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audiotest::AudioThreadGate gate;
        OrderedOutput output;
        AudioRendererPrivate renderer(&output);
        MetadataMap map = MetadataMap::cameraRecord(0);
        ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, map));
        gate.arm(ZEL::AudioPassPoint::kOutputNotes, 10000);
        ASSERT_NO_FATAL_FAILURE(pushTenUnits(renderer, stream));
        ASSERT_TRUE(drainReadingUntil(renderer, [&] { return gate.held(); }))
            << "the drain did not end";
        ASSERT_EQ(output.order(), "");
        for (const int state : c.states) {
            if (state == kFlush) {
                EXPECT_EQ(renderer.flush(), 0);
            } else {
                renderer.setState(state);
            }
        }
        EXPECT_EQ(output.order(), "") << "told past the holder of the delivery";
        gate.release();
        // The thread has passed its delivery once it takes and plays the next unit.
        ASSERT_TRUE(pushAndHearAUnit(renderer, stream)) << "after the held delivery";
        EXPECT_EQ(output.order(), c.told) << "S: a stop, F: a flush";
        EXPECT_FALSE(gate.timedOut());
        renderer.close();
    }
}

// ---- the listener's settings against a held thread ----

// The host turns the listener's head at every frame (on its render thread, with its GUI thread
// blocked) and sets volume and mute from its controls. The audio thread is held where it hands
// decoded sound over (it used to hold the lock those calls took, there and in every hand-over):
// none may wait for it, and once it runs again the sound takes the new setting. A six-channel
// bed with its loud channel front left: heard louder on the left, on the right once the head has
// turned past it.
TEST(RendererLocks, TheListenersSettingsDoNotWaitForTheAudioThread) {
    struct Case {
        const char* what;
        void (*call)(AudioRendererPrivate& r);
        // The left and right levels of the sound after the change.
        bool (*heardRight)(double left, double right);
    };
    const Case cases[] = {
        {"a head turn",
         [](AudioRendererPrivate& r) {
             // 45 degrees to the left about the vertical axis: past the source, 30 degrees
             // to the left, which is then on the right.
             const VEK::Quaternion turn{0, 0.38268343f, 0, 0.92387953f};
             r.setHeadOrientation(&turn);
         },
         [](double l, double r) { return r > 1.5 * l; }},
        {"the volume to 0", [](AudioRendererPrivate& r) { EXPECT_TRUE(r.setVolume(0.0)); },
         [](double l, double r) { return l < 1.0 && r < 1.0; }},
        {"mute", [](AudioRendererPrivate& r) { EXPECT_TRUE(r.setMute(true)); },
         [](double l, double r) { return l < 1.0 && r < 1.0; }},
    };
    dulaudiodecoder::setAacNoiseSeedHook(&fixedSeed);
    AdtsStream stream;
    ASSERT_TRUE(audiotest::readAdts(audiotest::fixture("bed_left.aac"), &stream));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        audiotest::AudioThreadGate gate;
        RecordingOutput output;
        AudioRendererPrivate renderer(&output);
        MetadataMap map = MetadataMap::cameraRecord(0);
        ASSERT_NO_FATAL_FAILURE(startAac(renderer, stream, map));
        ASSERT_EQ(renderer.inputChannels(), 6);
        gate.arm(ZEL::AudioPassPoint::kUnitHandedOver, 10000);
        size_t next = 0;
        while (next < 10 &&
               renderer.pushData(0, stream.units[next].data(), stream.units[next].size()) == 0) {
            ++next;
        }
        ASSERT_TRUE(gate.waitHeld());
        const auto t0 = Clock::now();
        c.call(renderer);
        const double ms = msSince(t0);
        std::printf("%s with the audio thread held took %.1f ms\n", c.what, ms);
        EXPECT_TRUE(gate.held()) << "the call waited " << ms << " ms for the audio thread";
        EXPECT_LT(ms, 1000.0);
        gate.release();

        // Everything after the first half second: long after the blocks rendered before.
        const size_t want = 48000 * 2 * 3 / 2;
        const std::vector<int16_t> heard = pushAndHear(renderer, stream, &next, want);
        ASSERT_GE(heard.size(), want) << "the sound did not play on";
        double left = 0, right = 0;
        const size_t from = 48000 * 2 / 2;
        for (size_t i = from; i + 1 < want; i += 2) {
            left += double(heard[i]) * heard[i];
            right += double(heard[i + 1]) * heard[i + 1];
        }
        left = std::sqrt(left / double((want - from) / 2));
        right = std::sqrt(right / double((want - from) / 2));
        EXPECT_TRUE(c.heardRight(left, right)) << "left " << left << ", right " << right;
        renderer.close();
    }
}

}  // namespace
