// Routing of the player's channels into vekaudioprocessor: which plane feeds which processor
// channel, with what direction, for plain channel counts, defined layouts, omitted channels and
// listed layouts; the copy path for mono and stereo.
#include "player/audio/interleaved_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/audio/tests/audio_test_support.h"
#include "vekaudioprocessor/spatial_processor.h"

namespace {

using audiotest::MetadataMap;
using ZEL::InterleavedProcessor;

constexpr int kBlock = 512;
constexpr int kListener = 1;

struct CountCase {
    int channels;
    bool pcm;
    std::vector<int> planes;  // empty: copy path; {-1}: refused
};

const CountCase kCountCases[] = {
    {1, false, {}},
    {2, true, {}},
    {3, false, {-1}},
    {4, false, {0, 1, 2, 3}},
    {5, true, {0, 1, 2, 3, 4}},
    {6, false, {1, 2, 0, 3, 4}},  // AAC: centre first, LFE last
    {6, true, {0, 1, 2, 4, 5}},   // PCM: file order, LFE fourth
    {7, false, {0, 1, 2, 3, 4, 5, 6}},
    {8, true, {0, 2, 1, 4, 5, 6, 7}},
    {8, false, {0, 1, 2, 3, 4, 5, 6, 7}},
    {9, false, {-1}},
    {10, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {12, false, {-1}},
};

TEST(InterleavedProcessor, RoutesPlainChannelCounts) {
    for (const CountCase& c : kCountCases) {
        for (bool withRecord : {false, true}) {
            // A camera record without microphones routes like no metadata at all.
            MetadataMap record = MetadataMap::cameraRecord(0);
            InterleavedProcessor p(withRecord ? record.get() : nullptr, kListener,
                                   int16_t(c.channels), kBlock);
            const bool ok = p.init(2, 48000, c.pcm);
            const std::string what = std::to_string(c.channels) + (c.pcm ? " PCM" : " AAC");
            if (!c.planes.empty() && c.planes[0] == -1) {
                EXPECT_FALSE(ok) << what;
                continue;
            }
            ASSERT_TRUE(ok) << what << " error " << p.setupError();
            EXPECT_EQ(p.hasProcessor(), !c.planes.empty()) << what;
            ASSERT_EQ(p.processorChannels(), int(c.planes.size())) << what;
            for (size_t i = 0; i < c.planes.size(); ++i) {
                EXPECT_EQ(p.planeForChannel(int(i)), c.planes[i]) << what << " channel " << i;
            }
        }
    }
}

struct Position {
    double az;
    double el;
    int plane;
};

void expectLayout(const InterleavedProcessor& p, const std::vector<Position>& want,
                  const char* what) {
    ASSERT_EQ(p.processorChannels(), int(want.size())) << what;
    ASSERT_EQ(p.inputLayout().ChannelCount(), int(want.size())) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        double az = 0, el = 0;
        p.inputLayout().LoudspeakerPosition(int(i), az, el);
        EXPECT_EQ(az, want[i].az) << what << " place " << i;
        EXPECT_EQ(el, want[i].el) << what << " place " << i;
        EXPECT_EQ(p.planeForChannel(int(i)), want[i].plane) << what << " place " << i;
    }
}

TEST(InterleavedProcessor, DefinedLayoutSkipsLfeAndOmittedChannels) {
    struct Case {
        const char* what;
        uint8_t layout;
        uint64_t omitted;
        int channels;
        std::vector<Position> want;
    };
    const Case cases[] = {
        {"5.1", 6, 0, 6, {{0, 0, 0}, {30, 0, 1}, {-30, 0, 2}, {110, 0, 3}, {-110, 0, 4}}},
        // Channel 1 omitted (bit 57): the stream has four channels.
        {"5.0 without L",
         5,
         uint64_t(1) << 57,
         4,
         {{0, 0, 0}, {-30, 0, 1}, {110, 0, 2}, {-110, 0, 3}}},
        {"stereo", 2, 0, 2, {{30, 0, 0}, {-30, 0, 1}}},
        // Fewer channels in the stream than the layout lists: only existing planes are placed.
        {"5.0 in 3 channels", 5, 0, 3, {{0, 0, 0}, {30, 0, 1}, {-30, 0, 2}}},
    };
    for (const Case& c : cases) {
        MetadataMap m = MetadataMap::definedLayout(c.layout, c.omitted);
        InterleavedProcessor p(m.get(), kListener, int16_t(c.channels), kBlock);
        ASSERT_TRUE(p.init(2, 48000, false)) << c.what << " error " << p.setupError();
        EXPECT_TRUE(p.hasProcessor()) << c.what;
        expectLayout(p, c.want, c.what);
    }
}

TEST(InterleavedProcessor, LfeInsideALayoutStillTakesItsPlane) {
    // Layout 13 carries its two LFE channels as channels 10 and 11: channel 12 (0/35) comes
    // from plane 12, not from an LFE plane.
    MetadataMap m = MetadataMap::definedLayout(13);
    InterleavedProcessor p(m.get(), kListener, 24, kBlock);
    ASSERT_TRUE(p.init(2, 48000, false)) << p.setupError();
    ASSERT_EQ(p.processorChannels(), 22);
    EXPECT_EQ(p.planeForChannel(9), 9);
    EXPECT_EQ(p.planeForChannel(10), 12);
    double az = 0, el = 0;
    p.inputLayout().LoudspeakerPosition(10, az, el);
    EXPECT_EQ(az, 0);
    EXPECT_EQ(el, 35);
}

TEST(InterleavedProcessor, ListedLayoutPlacesKnownPositions) {
    // Positions 0 (L), 3 (LFE) and 1 (R): two places, from planes 0 and 2.
    MetadataMap m = MetadataMap::listed({{0, 0, 0}, {3, 0, 0}, {1, 0, 0}});
    InterleavedProcessor p(m.get(), kListener, 3, kBlock);
    ASSERT_TRUE(p.init(2, 48000, false)) << p.setupError();
    expectLayout(p, {{30, 0, 0}, {-30, 0, 2}}, "L LFE R");

    // An explicit direction (126) and a position the renderer skips (11).
    MetadataMap e = MetadataMap::listed({{126, -45, 20}, {11, 0, 0}, {2, 0, 0}});
    InterleavedProcessor q(e.get(), kListener, 3, kBlock);
    ASSERT_TRUE(q.init(2, 48000, false)) << q.setupError();
    expectLayout(q, {{-45, 20, 0}, {0, 0, 2}}, "explicit, skipped, C");
}

TEST(InterleavedProcessor, RefusesWhatTheProcessorCannotTake) {
    // A microphone array: the stream names no device, which the library refuses.
    MetadataMap mic = MetadataMap::cameraRecord(3);
    InterleavedProcessor a(mic.get(), kListener, 4, kBlock);
    EXPECT_FALSE(a.init(2, 48000, false));
    EXPECT_EQ(a.setupError(), vekaudioprocessor::SP_ERROR_UNKNOWN_DEVICE);
    // Loudspeaker output of a channel layout or a plain count.
    MetadataMap layout = MetadataMap::definedLayout(6);
    InterleavedProcessor b(layout.get(), 2, 6, kBlock);
    EXPECT_FALSE(b.init(2, 48000, false));
    InterleavedProcessor c(nullptr, 2, 6, kBlock);
    EXPECT_FALSE(c.init(5, 48000, false));
    // The processor takes only 48000 Hz.
    InterleavedProcessor d(nullptr, kListener, 6, kBlock);
    EXPECT_FALSE(d.init(2, 44100, false));
    EXPECT_EQ(d.setupError(), vekaudioprocessor::SP_ERROR_SAMPLE_RATE);
    // The copy path needs two output channels.
    InterleavedProcessor e(nullptr, kListener, 1, kBlock);
    EXPECT_FALSE(e.init(4, 48000, false));
}

TEST(InterleavedProcessor, CopyPathDoublesMonoAndAppliesTheGain) {
    InterleavedProcessor p(nullptr, kListener, 1, kBlock);
    ASSERT_TRUE(p.init(2, 48000, false));
    EXPECT_FALSE(p.hasProcessor());
    p.setGain(0.5);
    std::vector<int16_t> in(kBlock);
    for (int i = 0; i < kBlock; ++i) in[i] = int16_t(i * 64 - 16384);
    std::vector<float> out(2 * kBlock, 99.0f);
    EXPECT_EQ(p.process(kBlock, in.data(), out.data()), uint64_t(2 * kBlock));
    for (int i = 0; i < kBlock; ++i) {
        const float want = in[i] * 0.5f / 32768.0f;
        ASSERT_EQ(out[2 * i], want) << i;
        ASSERT_EQ(out[2 * i + 1], want) << i;
    }

    InterleavedProcessor s(nullptr, kListener, 2, kBlock);
    ASSERT_TRUE(s.init(2, 48000, true));
    std::vector<int16_t> st = {32767, -32768, 0, 1};
    std::vector<float> so(4);
    EXPECT_EQ(s.process(4, st.data(), so.data()), 4u);
    EXPECT_EQ(so[0], 32767.0f / 32768.0f);
    EXPECT_EQ(so[1], -1.0f);
}

TEST(InterleavedProcessor, PartialBlockStillRendersAFullBlock) {
    // Stereo through a layout so that the processor runs: 100 frames in, 512 frames out, and
    // the silent rest of the block stays silent.
    MetadataMap m = MetadataMap::definedLayout(2);
    InterleavedProcessor p(m.get(), kListener, 2, kBlock);
    ASSERT_TRUE(p.init(2, 48000, false)) << p.setupError();
    ASSERT_TRUE(p.hasProcessor());
    std::vector<int16_t> in(200, 0);
    std::vector<float> out(2 * kBlock, 99.0f);
    EXPECT_EQ(p.process(200, in.data(), out.data()), uint64_t(2 * kBlock));
    for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1e-6f) << v;
}

// A chain taken up in the middle renders as a new processor: the tone the one before was given
// does not ring on through its buffers, filters and reverberation into what comes after (a
// seek's new sound). The copy path has no chain to make.
TEST(InterleavedProcessor, AChainTakenUpForgetsTheSoundBefore) {
    MetadataMap m = MetadataMap::definedLayout(6);  // 5.1, rendered binaurally
    const int channels = 6;
    InterleavedProcessor used(m.get(), kListener, channels, kBlock);
    InterleavedProcessor fresh(m.get(), kListener, channels, kBlock);
    ASSERT_TRUE(used.init(2, 48000, false)) << used.setupError();
    ASSERT_TRUE(fresh.init(2, 48000, false)) << fresh.setupError();
    ASSERT_TRUE(used.hasProcessor());
    std::vector<int16_t> tone(kBlock * channels);
    for (int f = 0; f < kBlock; ++f) {
        for (int c = 0; c < channels; ++c) {
            tone[f * channels + c] = int16_t(12000 * std::sin(2 * M_PI * 1000.0 * f / 48000.0));
        }
    }
    std::vector<float> out(kBlock * 2);
    for (int b = 0; b < 20; ++b) used.process(tone.size(), tone.data(), out.data());
    InterleavedProcessor::Chain* chain = used.makeChain();
    ASSERT_NE(chain, nullptr);
    used.freeChain(used.adoptChain(chain));
    // What follows: silence, then the tone again, block for block as a new processor has it.
    const std::vector<int16_t> silence(kBlock * channels, 0);
    std::vector<float> want(kBlock * 2);
    for (int b = 0; b < 30; ++b) {
        const std::vector<int16_t>& in = b < 20 ? silence : tone;
        ASSERT_EQ(used.process(in.size(), in.data(), out.data()), uint64_t(kBlock * 2));
        fresh.process(in.size(), in.data(), want.data());
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], want[i]) << "block " << b << " sample " << i;
        }
    }
    InterleavedProcessor stereo(nullptr, kListener, 2, kBlock);
    ASSERT_TRUE(stereo.init(2, 48000, false));
    EXPECT_EQ(stereo.makeChain(), nullptr);
}

}  // namespace
