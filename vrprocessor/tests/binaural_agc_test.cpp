// The binaural processor's gain control on a 7.1 bed, through the processor's own interface (the
// controls and Process, as the facade drives it) with its debug traces as the window on the
// estimators; and the trace files the processor declares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binaural_test_support.h"
#include "common/testing/temp_folder.h"
#include "common/wav/wav_file.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/trace_manager.h"

namespace vrprocessor {
namespace {

using testing::BinauralHarness;
using testing::kBlock;
using testing::kRate;
using testing::Noise;

constexpr int kBed = 8;
constexpr int kBlocksPerSecond = kRate / kBlock;  // 93 whole blocks

class BinauralGainControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    // Channel-bed mode with the default directions of 8 loudspeakers.
    static void make_bed(BinauralHarness& h) {
        float az[kBed], el[kBed];
        default_loudspeaker_positions(az, el, kBed);
        for (int c = 0; c < kBed; ++c) {
            h.processor().GetInputSpatialControl()->SetChannelMode(c, kChannelModeBedChannel);
            h.processor().GetInputSpatialControl()->SetPosition(c, rad_to_deg(az[c]),
                                                                rad_to_deg(el[c]), 1.0);
        }
    }

    // Renders `blocks` blocks of noise at `rms` per channel (peaks of uniform noise are
    // sqrt(3) x rms), writing the traces after every block when `traces` is given. Appends each
    // block's output power (both ears) to `power`.
    static void render(BinauralHarness& h, int blocks, float rms, Noise& noise,
                       std::vector<double>* power, TraceManager* traces = nullptr) {
        std::vector<float> left, right;
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < kBed; ++c)
                for (float& s : h.plane(c)) s = noise.next(rms * std::sqrt(3.0f));
            left.clear();
            right.clear();
            h.render(&left, &right);
            if (traces) {
                ASSERT_EQ(traces->WriteBlock(nullptr), 0);
            }
            double e = 0.0;
            for (int i = 0; i < kBlock; ++i)
                e += double(left[i]) * left[i] + double(right[i]) * right[i];
            if (power) power->push_back(e / (2 * kBlock));
        }
    }

    // Opens every trace of `h` under this test's folder with the given enabled kinds.
    void trace(BinauralHarness& h, TraceManager& m, const std::string& kinds) {
        h.processor().RegisterTraces(m);
        m.SetWritePrefix(dir_ + "t");
        m.SetEnabledKinds(kinds);
        std::string error;
        ASSERT_EQ(m.Declare(&error), 0) << error;
    }

    vekwav::WavAudio read(const std::string& suffix) const {
        vekwav::WavAudio a;
        std::string error;
        EXPECT_TRUE(vekwav::read_wav(dir_ + "t" + suffix, &a, &error)) << error;
        return a;
    }

    vektesting::TempFolder folder_{"vek_binaural_agc"};
    const std::string dir_ = folder_.path() + "/";
};

float dbfs(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// Control mode 3 (tracking, no master gain) on a bed at -3 dBFS RMS per channel: the fast
// estimator brings its gain below 0.5 well within 20 s.
TEST_F(BinauralGainControl, ModeThreeTurnsALoudBedDown) {
    BinauralHarness h(kBed);
    ASSERT_TRUE(h.configured());
    make_bed(h);
    h.processor().GetAgcControl()->SetMode(3);
    TraceManager m;
    trace(h, m, "*");
    Noise noise(3);
    render(h, 20 * kBlocksPerSecond, dbfs(-3), noise, nullptr, &m);
    m.Close();
    const std::vector<float> fast = read(".agc.fast.gain.wav").planes.at(0);
    ASSERT_EQ(fast.size(), static_cast<size_t>(20 * kBlocksPerSecond));
    EXPECT_LT(fast.back(), 0.5f);
    EXPECT_LT(*std::max_element(fast.end() - 10 * kBlocksPerSecond, fast.end()), 0.5f);
}

// A quiet bed (-50 dBFS): the fast gain climbs to 1 (set C's maximum, 0 dB) and stays there, and
// no block of the output is louder than with the loudness tracking off (control mode 1).
TEST_F(BinauralGainControl, QuietBedIsNeverLouderThanWithoutTracking) {
    std::vector<double> tracked, plain;
    std::vector<float> fast;
    for (int mode : {3, 1}) {
        BinauralHarness h(kBed);
        ASSERT_TRUE(h.configured());
        make_bed(h);
        h.processor().GetAgcControl()->SetMode(mode);
        TraceManager m;
        trace(h, m, mode == 3 ? "*" : "");
        Noise noise(4);
        render(h, 5 * kBlocksPerSecond, dbfs(-50), noise, mode == 3 ? &tracked : &plain, &m);
        m.Close();
        if (mode == 3) fast = read(".agc.fast.gain.wav").planes.at(0);
    }
    const auto reached = std::find(fast.begin(), fast.end(), 1.0f);
    ASSERT_NE(reached, fast.end());
    EXPECT_LT(reached - fast.begin(), kBlocksPerSecond / 4);
    EXPECT_TRUE(std::all_of(reached, fast.end(), [](float g) { return g == 1.0f; }));
    ASSERT_EQ(tracked.size(), plain.size());
    for (size_t b = 0; b < tracked.size(); ++b)
        EXPECT_LE(tracked[b], plain[b] * (1 + 1e-4)) << "block " << b;
    // Once the gain has reached 1 and the tails have passed, the two are the same.
    EXPECT_NEAR(tracked.back() / plain.back(), 1.0, 1e-3);
}

// The processor's traces: nothing without enabled kinds; with "*" the gain control's files (the
// limiter peaks: 1 channel, rate field 188, two frames per block), each input's band powers in
// one file, and the ".meta" record's five variables.
TEST_F(BinauralGainControl, TracesOfTheProcessor) {
    {
        BinauralHarness h(2);
        ASSERT_TRUE(h.configured());
        TraceManager m;
        trace(h, m, "");
        Noise noise(6);
        h.render_noise(3, noise, nullptr, nullptr);
        EXPECT_EQ(m.WriteBlock(nullptr), 0);
        EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));  // no file at all
    }
    BinauralHarness h(2);
    ASSERT_TRUE(h.configured());
    h.place_object(0, 30.0, 10.0, 1.0);
    h.place_object(1, -120.0, -20.0, 1.0);
    h.processor().GetAgcControl()->SetMode(2);
    TraceManager m;
    trace(h, m, "*");
    Noise noise(7);
    std::vector<std::vector<float>> inputs(2);
    std::vector<float> peaks;  // per block: left, right
    for (int b = 0; b < 10; ++b) {
        std::vector<float> left, right;
        h.render_noise(1, noise, &left, &right);
        for (int c = 0; c < 2; ++c)
            inputs[c].insert(inputs[c].end(), h.plane(c).begin(), h.plane(c).end());
        for (const auto* ear : {&left, &right}) {
            float peak = 0.0f;
            for (float v : *ear) peak = std::max(peak, std::fabs(v));
            peaks.push_back(peak);
        }
        ASSERT_EQ(m.WriteBlock(nullptr), 0);
    }
    m.Close();

    struct FileCase {
        const char* suffix;
        int channels;
        int rate;
        size_t frames;
    } cases[] = {
        {".agc.maxAmp.wav", 1, 188, 20},
        {".agc.fast.gain.wav", 1, 94, 10},
        {".agc.pwFrameWeighted.wav", 1, 94, 10},
        {".agc.sat.gain.wav", 1, 282, 30},
        {".agc.out.gain.wav", 1, 94, 10},
        {".agc.pwBand.wav", 2, 94 * 32, 320},
        {".meta.inputchannels.wav", 2, 94 * kBlock, 10 * kBlock},
        {".meta.azi.wav", 2, 94, 10},
        {".meta.ele.wav", 2, 94, 10},
        {".meta.rotatedAzi.wav", 2, 94, 10},
        {".meta.rotatedEle.wav", 2, 94, 10},
    };
    for (const FileCase& c : cases) {
        const vekwav::WavAudio a = read(c.suffix);
        EXPECT_EQ(a.channels(), c.channels) << c.suffix;
        EXPECT_EQ(a.sampleRate, c.rate) << c.suffix;
        EXPECT_EQ(a.frames(), c.frames) << c.suffix;
    }
    const vekwav::WavAudio in = read(".meta.inputchannels.wav");
    EXPECT_EQ(in.planes, inputs);
    const vekwav::WavAudio azi = read(".meta.azi.wav");
    EXPECT_FLOAT_EQ(azi.planes[0][9], deg_to_rad(30.0f));
    EXPECT_FLOAT_EQ(azi.planes[1][9], deg_to_rad(-120.0f));
    EXPECT_FLOAT_EQ(read(".meta.ele.wav").planes[1][0], deg_to_rad(-20.0f));
    // The limiter's peaks, left then right in each block: with nothing to limit, the largest
    // output magnitudes themselves.
    EXPECT_EQ(read(".agc.maxAmp.wav").planes[0], peaks);
}

}  // namespace
}  // namespace vrprocessor
