// The post-processor's block ring and sample conversions, and the head-angle conversion that
// turns the listener.
#include "player/audio/audio_post_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "player/api/vek_player.h"
#include "player/audio/tests/audio_test_support.h"

namespace {

using ZEL::AudioPostProcessor;

struct AngleCase {
    VEK::Quaternion q;
    double yaw, pitch, roll;
};

TEST(HeadAngles, FromQuaternion) {
    const float s = std::sin(float(M_PI) / 4), c = std::cos(float(M_PI) / 4);
    const AngleCase cases[] = {
        {{0, 0, 0, 1}, 0, 0, 0},
        {{0, s, 0, c}, 90, 0, 0},  // a quarter turn about the vertical axis
        {{s, 0, 0, c}, 0, 90, 0},  // a quarter turn about x: pitch
        {{0, 0, s, c}, 0, 0, 90},  // a quarter turn about z: roll
    };
    for (const AngleCase& a : cases) {
        const ZEL::HeadAngles h = ZEL::headAnglesFromQuaternion(a.q.x, a.q.y, a.q.z, a.q.w);
        EXPECT_NEAR(h.yawDeg, a.yaw, 1e-3);
        // asin is steep near 1: a single-precision argument of 0.99999994 is 89.98 degrees.
        EXPECT_NEAR(h.pitchDeg, a.pitch, 0.05);
        EXPECT_NEAR(h.rollDeg, a.roll, 1e-3);
    }
    // Slightly longer than unit: the asin argument is clamped, never NaN.
    const ZEL::HeadAngles h = ZEL::headAnglesFromQuaternion(0.7072f, 0, 0, 0.7072f);
    EXPECT_FALSE(std::isnan(h.pitchDeg));
    EXPECT_NEAR(h.pitchDeg, 90, 0.05);
}

// A stereo post-processor on the copy path: input samples come out as floats / 32768.
class StereoPostProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(p.init(nullptr, false, 1, 2, 2, 48000, sampleFormat), 0);
        uint64_t capacity = 0;
        staging = p.inputBuffer(&capacity);
        ASSERT_EQ(capacity, 1024u);
    }
    void pushBlock(int16_t first) { pushBlockOfRun(first, 0); }
    void pushBlockOfRun(int16_t first, uint64_t run) {
        for (int i = 0; i < 1024; ++i) staging[i] = int16_t(first + i);
        p.process(1024, run);
    }
    int sampleFormat = 2;
    AudioPostProcessor p;
    int16_t* staging = nullptr;
};

TEST_F(StereoPostProcessor, ReadsRetireBlocksInOrder) {
    pushBlock(0);
    pushBlock(2000);
    EXPECT_EQ(p.filledCount(), 2u);
    EXPECT_EQ(p.bufferedSamples(), 2048u);
    std::vector<int16_t> out(1024);
    uint64_t written = 0;
    ASSERT_TRUE(p.readInt16(out.data(), 300, &written));
    EXPECT_EQ(written, 300u);
    EXPECT_EQ(p.bufferedSamples(), 1748u);
    // A read never crosses into the next block.
    ASSERT_TRUE(p.readInt16(out.data() + 300, 1000, &written));
    EXPECT_EQ(written, 724u);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], i);
    EXPECT_EQ(p.filledCount(), 1u);
    ASSERT_TRUE(p.readInt16(out.data(), 1024, &written));
    EXPECT_EQ(out[0], 2000);
    EXPECT_FALSE(p.readInt16(out.data(), 1024, &written));
    EXPECT_EQ(written, 0u);
}

TEST_F(StereoPostProcessor, DiscardAllRestartsAtTheNextBlock) {
    pushBlock(0);
    pushBlock(1000);
    std::vector<int16_t> out(16);
    uint64_t written = 0;
    p.readInt16(out.data(), 16, &written);
    p.discardAll();
    EXPECT_EQ(p.bufferedSamples(), 0u);
    pushBlock(5000);
    ASSERT_TRUE(p.readInt16(out.data(), 16, &written));
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(p.filledCount(), 1u);
}

// A flush counts as dropped exactly what no read delivers: the blocks still filled, a short one
// by its own length, and the samples of a read whose conversion is under way (held here, as a
// busy machine can hold the output's thread). It does not wait for that conversion, and the
// read, finding its run ended, delivers nothing.
TEST_F(StereoPostProcessor, AFlushDuringAConversionDropsItWithoutWaiting) {
    pushBlock(0);
    for (int i = 0; i < 300; ++i) staging[i] = int16_t(3000 + i);
    p.process(300);  // a short block: the end of a clip
    EXPECT_EQ(p.bufferedSamples(), 1324u);
    std::vector<int16_t> out(1024);
    uint64_t written = 0;
    ASSERT_TRUE(p.readInt16(out.data(), 100, &written));
    EXPECT_EQ(p.bufferedSamples(), 1224u);

    constexpr int kHoldAtMostMs = 10000;  // a flush that waits ends with the hold, and fails
    audiotest::AudioThreadGate gate;
    gate.arm(ZEL::AudioPassPoint::kBlockConverted, kHoldAtMostMs);
    bool delivered = true;
    uint64_t got = 99;
    std::thread reader([&] { delivered = p.readInt16(out.data(), 200, &got); });
    ASSERT_TRUE(gate.waitHeld());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.bufferedSamples(), 1224u) << "the samples under conversion are not delivered yet";
    uint64_t dropped = 0;
    p.startRun(1, &dropped);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(gate.held()) << "the flush waited " << ms << " ms for the conversion";
    EXPECT_EQ(dropped, 1224u);
    gate.release();
    reader.join();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(got, 0u) << "a conversion begun before the flush was delivered after it";
    EXPECT_EQ(p.bufferedSamples(), 0u);
    pushBlockOfRun(7000, 1);
    ASSERT_TRUE(p.readInt16(out.data(), 1024, &written));
    EXPECT_EQ(written, 1024u);
    EXPECT_EQ(out[0], 7000);
}

// Seeks in quick succession (a host stepping frames, the clock's rejoin after a seek) can flush
// twice while the output's thread stands in one conversion. Each flush counts what it drops once
// and only once: the provider brings its count of packets in flight down by these counts, and a
// conversion counted by both flushes took that count below what was really in flight.
TEST_F(StereoPostProcessor, FlushesDuringOneConversionCountItOnce) {
    struct Case {
        const char* what;
        int flushes;
        uint64_t droppedByEach[2];
    };
    const Case cases[] = {
        {"one flush", 1, {1224}},
        {"two flushes", 2, {1224, 0}},
    };
    constexpr int kHoldAtMostMs = 10000;  // a flush that waits ends with the hold, and fails
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioPostProcessor q;
        ASSERT_EQ(q.init(nullptr, false, 1, 2, 2, 48000, sampleFormat), 0);
        int16_t* in = q.inputBuffer(nullptr);
        for (int i = 0; i < 1024; ++i) in[i] = int16_t(i);
        q.process(1024);
        q.process(300);
        std::vector<int16_t> out(1024);
        uint64_t written = 0;
        ASSERT_TRUE(q.readInt16(out.data(), 100, &written));

        audiotest::AudioThreadGate gate;
        gate.arm(ZEL::AudioPassPoint::kBlockConverted, kHoldAtMostMs);
        bool delivered = true;
        std::thread reader([&] { delivered = q.readInt16(out.data(), 200, &written); });
        ASSERT_TRUE(gate.waitHeld());
        uint64_t total = 0;
        for (int f = 0; f < c.flushes; ++f) {
            uint64_t dropped = 99;
            q.startRun(uint64_t(f + 1), &dropped);
            EXPECT_EQ(dropped, c.droppedByEach[f]) << "flush " << f + 1;
            EXPECT_EQ(q.bufferedSamples(), 0u) << "after flush " << f + 1;
            total += dropped;
        }
        EXPECT_TRUE(gate.held()) << "a flush waited for the conversion";
        gate.release();
        reader.join();
        EXPECT_FALSE(delivered);
        EXPECT_EQ(total, 1224u) << "what no read delivers, counted once";
        EXPECT_EQ(q.bufferedSamples(), 0u);
    }
}

TEST_F(StereoPostProcessor, GainAndMuteReportChanges) {
    EXPECT_FALSE(p.setGain(1.0));
    EXPECT_TRUE(p.setGain(0.5));
    EXPECT_TRUE(p.setGain(NAN));
    EXPECT_TRUE(p.setGain(NAN));
    EXPECT_FALSE(p.setMute(false));
    EXPECT_TRUE(p.setMute(true));
    p.setGain(0.5);
    pushBlock(1000);
    std::vector<int16_t> out(2);
    uint64_t written = 0;
    p.readInt16(out.data(), 2, &written);
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[1], 500);  // 1001 / 2, truncated toward zero
}

// Conversions from the rendered floats, through a one-channel processor chain: blocks are
// filled by hand through the copy path's scaling (sample / 32768).
struct ConversionCase {
    int16_t in;
    float gain;
    int16_t asInt16;
};

TEST_F(StereoPostProcessor, Int16ConversionTruncatesAndClamps) {
    const ConversionCase cases[] = {
        {32767, 1.0f, 32767},   {-32768, 1.0f, -32768}, {32767, 2.0f, 32767},  // 2.0 clamps
        {-32768, 2.0f, -32768}, {-3, 0.5f, -1},  // -1.5 truncates toward zero
        {3, 0.5f, 1},
    };
    for (const ConversionCase& c : cases) {
        p.discardAll();
        p.setGain(c.gain);
        staging[0] = staging[1] = c.in;
        p.process(2);
        int16_t out[2];
        uint64_t written = 0;
        ASSERT_TRUE(p.readInt16(out, 2, &written));
        EXPECT_EQ(out[0], c.asInt16) << c.in << " x " << c.gain;
    }
}

class UnitFloatPostProcessor : public StereoPostProcessor {
protected:
    void SetUp() override {
        sampleFormat = 0;
        StereoPostProcessor::SetUp();
    }
};

TEST_F(UnitFloatPostProcessor, FloatsClampToUnitRange) {
    p.setGain(1.5);
    staging[0] = 32767;
    staging[1] = -16384;
    p.process(2);
    float out[2];
    uint64_t written = 0;
    ASSERT_TRUE(p.readFloat(out, 2, &written));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -0.75f);
}

TEST_F(StereoPostProcessor, FloatsInTheInt16RangeForOtherFormats) {
    staging[0] = 1234;
    staging[1] = -32768;
    p.setGain(2.0);
    p.process(2);
    float out[2];
    uint64_t written = 0;
    ASSERT_TRUE(p.readFloat(out, 2, &written));
    EXPECT_EQ(out[0], 2468.0f);
    EXPECT_EQ(out[1], -32768.0f);
}

// A six-channel bed, rendered binaurally, is flushed (a seek) after it has rendered for a while,
// or before it has: from the new run's first block on, it renders sample for sample as a
// post-processor set up afresh with the same settings renders the same sound, first silence
// (exact zeros, where the old chain's reverberation would still sound), then a tone. Nothing
// rings on through the processor's overlaps, delay lines, reverberation or gain control. The
// chain for the new run is set up by the flushing thread (here the test's), before the run
// begins; the rendering thread only takes it up.
TEST(BedPostProcessor, EachRunRendersAsAFreshSetUpDoes) {
    struct Case {
        const char* what;
        std::vector<int> blocksBeforeEachFlush;
    };
    const Case cases[] = {
        {"a seek after sound", {20}},
        {"two seeks before the next block", {20, 0}},
        {"a seek before any sound", {0}},
        {"a second seek after sound", {20, 6}},  // the chain let go at the first is freed
    };
    constexpr int kChannels = 6;
    constexpr uint64_t kSamples = AudioPostProcessor::kBlockFrames * kChannels;
    constexpr uint64_t kOutput = AudioPostProcessor::kBlockFrames * 2;
    std::vector<int16_t> tone(kSamples);
    for (uint64_t i = 0; i < kSamples; ++i) {
        const double hz = 300.0 + 150.0 * double(i % kChannels);
        tone[i] = int16_t(9000 * std::sin(2 * M_PI * hz * double(i / kChannels) / 48000.0));
    }
    const std::vector<int16_t> silence(kSamples, 0);
    const float s = std::sin(float(M_PI) / 8), c = std::cos(float(M_PI) / 8);
    const VEK::Quaternion turned{0, s, 0, c};  // 45 degrees about the vertical axis
    audiotest::MetadataMap map = audiotest::MetadataMap::cameraRecord(0);
    auto setUp = [&](AudioPostProcessor& p) {
        ASSERT_EQ(p.init(map.get(), false, 1, kChannels, 2, 48000, 0), 0);
        p.setGain(0.7);
        p.setOrientation(&turned);
    };
    // Renders one block of `run` and reads it out.
    auto render = [&](AudioPostProcessor& p, const std::vector<int16_t>& in, uint64_t run,
                      std::vector<float>* out) {
        uint64_t capacity = 0;
        int16_t* staging = p.inputBuffer(&capacity);
        ASSERT_EQ(capacity, kSamples);
        std::copy(in.begin(), in.end(), staging);
        ASSERT_EQ(p.process(kSamples, run), 0);
        uint64_t written = 0;
        ASSERT_TRUE(p.readFloat(out->data(), kOutput, &written));
        ASSERT_EQ(written, kOutput);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AudioPostProcessor used, fresh;
        ASSERT_NO_FATAL_FAILURE(setUp(used));
        ASSERT_NO_FATAL_FAILURE(setUp(fresh));
        std::vector<float> out(kOutput), want(kOutput);
        uint64_t run = 0;
        for (int blocks : k.blocksBeforeEachFlush) {
            for (int b = 0; b < blocks; ++b) ASSERT_NO_FATAL_FAILURE(render(used, tone, run, &out));
            used.startRun(++run);
        }
        bool rangOn = false;
        for (int b = 0; b < 24; ++b) {
            const std::vector<int16_t>& in = b < 12 ? silence : tone;
            ASSERT_NO_FATAL_FAILURE(render(used, in, run, &out));
            ASSERT_NO_FATAL_FAILURE(render(fresh, in, 0, &want));
            for (uint64_t i = 0; i < kOutput && !rangOn; ++i) {
                EXPECT_EQ(out[i], want[i]) << "block " << b << " sample " << i;
                rangOn = out[i] != want[i];
            }
        }
    }
}

TEST(AudioPostProcessor, RefusedSetUpIs201AndLeavesNoStaging) {
    AudioPostProcessor p;
    EXPECT_EQ(p.init(nullptr, false, 1, 3, 2, 48000, 2), AudioPostProcessor::kSetupRefused);
    uint64_t capacity = 7;
    EXPECT_EQ(p.inputBuffer(&capacity), nullptr);
    EXPECT_EQ(capacity, 0u);
    // A second set-up replaces the chain.
    EXPECT_EQ(p.init(nullptr, false, 1, 2, 2, 48000, 2), 0);
    EXPECT_NE(p.inputBuffer(&capacity), nullptr);
    EXPECT_EQ(p.toInputSamples(1024), 1024u);
    EXPECT_EQ(p.init(nullptr, false, 1, 1, 2, 48000, 2), 0);
    EXPECT_EQ(p.toInputSamples(1024), 512u);
}

}  // namespace
