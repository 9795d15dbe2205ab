// The binaural processor (kind 1) as a renderer: its configuration check, its controls and what
// the ears hear for sources around the head. Measurements use noise sources and averaged spectra
// of the rendered ears after the filters have filled (skipped warm-up).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/tables/stored_tables.h"
#include "vrprocessor/tests/binaural_test_support.h"

namespace vrprocessor {
namespace {

using testing::band_level_db;
using testing::binaural_config;
using testing::BinauralHarness;
using testing::itd_samples;
using testing::kBlock;
using testing::measure;
using testing::Noise;

// Noise blocks rendered per measurement, and the blocks skipped while the convolution tails
// (up to 3584 samples) fill.
constexpr int kMeasureBlocks = 80;
constexpr int kWarmupSamples = 10 * kBlock;

testing::StereoSpectra render_object(double azimuthDeg, double elevationDeg, double distance,
                                     double yawDeg = 0.0) {
    BinauralHarness h(1);
    EXPECT_TRUE(h.configured());
    h.place_object(0, azimuthDeg, elevationDeg, distance);
    h.processor().GetListenerControl()->SetYaw(yawDeg);
    Noise noise(7);
    std::vector<float> left, right;
    h.render_noise(kMeasureBlocks, noise, &left, &right);
    return measure(left, right, kWarmupSamples);
}

struct RefusedConfigCase {
    const char* what;
    void (*change)(ProcessorConfig&);
};
const RefusedConfigCase kRefusedConfigs[] = {
    {"block 1024", [](ProcessorConfig& c) { c.blockSize = 1024; }},
    {"block 256", [](ProcessorConfig& c) { c.blockSize = 256; }},
    {"44.1 kHz", [](ProcessorConfig& c) { c.sampleRate = 44100; }},
    {"device name", [](ProcessorConfig& c) { c.deviceName = "tz0"; }},
    {"no inputs", [](ProcessorConfig& c) { c.inputChannels = 0; }},
    {"one output", [](ProcessorConfig& c) { c.outputChannels = 1; }},
    {"sample format", [](ProcessorConfig& c) { c.formatOk = 0; }},
    {"reserved set", [](ProcessorConfig& c) { c.reservedSet = 1; }},
};

TEST(BinauralProcessor, RefusesConfigurationsOutsideItsCheck) {
    for (const auto& c : kRefusedConfigs) {
        BinauralProcessor p;
        ProcessorConfig config = binaural_config(2);
        c.change(config);
        EXPECT_EQ(p.Configure(config), 1) << c.what;
        EXPECT_FALSE(p.configured()) << c.what;
        EXPECT_EQ(p.GetListenerControl(), nullptr) << c.what;
    }
    BinauralProcessor p;
    EXPECT_EQ(p.Configure(binaural_config(32)), 0);
    EXPECT_NE(p.GetAgcControl(), nullptr);
    EXPECT_EQ(p.GetSynthesisMetadataControl(), nullptr);
}

TEST(BinauralProcessor, RegistryMakesKindOne) {
    ASSERT_TRUE(ProcessorRegistry::Initialize());
    IProcessor* p = ProcessorRegistry::Create(kBinauralProcessor);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<BinauralProcessor*>(p), nullptr);
    EXPECT_EQ(p->Configure(binaural_config(6)), 0);
    delete p;
}

TEST(BinauralProcessor, RendersNothingWithoutInputOrOutput) {
    BinauralProcessor p;
    ASSERT_EQ(p.Configure(binaural_config(2)), 0);
    std::vector<float> out(2 * kBlock, -2.0f);
    float* outPtr = out.data();
    p.SetOutput(&outPtr);
    EXPECT_EQ(p.Process(), 1);  // no input planes yet
    std::vector<float> plane(kBlock);
    float* planes[] = {plane.data(), nullptr};
    p.SetInput(planes);
    EXPECT_EQ(p.Process(), 1);  // one plane missing
    EXPECT_EQ(out[0], -2.0f);
}

TEST(BinauralProcessor, ControlsRoundTripThroughTheObservers) {
    BinauralHarness h(3);
    ASSERT_TRUE(h.configured());
    IChannelControl* input = h.processor().GetInputControl();
    IInputSpatialControl* spatial = h.processor().GetInputSpatialControl();
    EXPECT_EQ(input->SetChannelGain(1, 0.25), 0);
    EXPECT_EQ(input->SetChannelMute(2, true), 0);
    double gain = 0.0;
    bool mute = false;
    EXPECT_EQ(input->GetChannelGain(1, &gain), 0);
    EXPECT_DOUBLE_EQ(gain, 0.25);
    EXPECT_EQ(input->GetChannelMute(2, &mute), 0);
    EXPECT_TRUE(mute);
    EXPECT_EQ(input->SetChannelGain(3, 1.0), 1);  // outside the channel count

    EXPECT_EQ(spatial->SetChannelMode(0, 0), 0);
    EXPECT_EQ(spatial->SetPosition(0, 120.0, -30.0, 4.0), 0);
    double az = 0, el = 0, dist = 0;
    EXPECT_EQ(spatial->GetPosition(0, &az, &el, &dist), 0);
    EXPECT_NEAR(az, 120.0, 1e-4);
    EXPECT_NEAR(el, -30.0, 1e-4);
    EXPECT_NEAR(dist, 4.0, 1e-6);
}

TEST(BinauralProcessor, ReconfigureRebuildsAndKeepsRendering) {
    BinauralHarness h(2);
    ASSERT_TRUE(h.configured());
    Noise noise(3);
    h.render_noise(4, noise, nullptr, nullptr);
    ASSERT_EQ(h.processor().Configure(binaural_config(2)), 0);
    std::vector<float> planes0(kBlock), planes1(kBlock), out(2 * kBlock);
    float* planes[] = {planes0.data(), planes1.data()};
    float* outPtr = out.data();
    h.processor().SetInput(planes);
    h.processor().SetOutput(&outPtr);
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < kBlock; ++i) planes0[i] = planes1[i] = noise.next();
        ASSERT_EQ(h.processor().Process(), 0);
    }
    double energy = 0.0;
    for (float v : out) energy += v * v;
    EXPECT_GT(energy, 0.0);
}

// A channel that is muted or has gain 0 adds nothing: the output equals that of the other
// channel alone, sample for sample.
TEST(BinauralProcessor, MutedOrSilencedChannelContributesNothing) {
    for (int way = 0; way < 2; ++way) {
        BinauralHarness both(2), alone(2);
        ASSERT_TRUE(both.configured() && alone.configured());
        if (way == 0)
            both.processor().GetInputControl()->SetChannelMute(1, true);
        else
            both.processor().GetInputControl()->SetChannelGain(1, 0.0);
        Noise noise(11);
        std::vector<float> l1, r1, l2, r2;
        for (int b = 0; b < 6; ++b) {
            for (int i = 0; i < kBlock; ++i) {
                const float a = noise.next(), x = noise.next();
                both.plane(0)[i] = alone.plane(0)[i] = a;
                both.plane(1)[i] = x;
                alone.plane(1)[i] = 0.0f;
            }
            both.render(&l1, &r1);
            alone.render(&l2, &r2);
        }
        EXPECT_EQ(l1, l2) << way;
        EXPECT_EQ(r1, r2) << way;
    }
}

TEST(BinauralProcessor, SourceOnTheLeftIsLouderAndEarlierInTheLeftEar) {
    const auto s = render_object(90.0, 0.0, 1.0);
    const double ild =
        band_level_db(s.leftPower, 2000, 8000) - band_level_db(s.rightPower, 2000, 8000);
    EXPECT_GE(ild, 6.0);
    // 0.5 to 0.8 ms at 48 kHz, measured below 1.5 kHz where the delay is unambiguous.
    const double itd = itd_samples(s, 1500.0, 60);
    EXPECT_GE(itd, 24.0);
    EXPECT_LE(itd, 38.4);
}

TEST(BinauralProcessor, TurningTheHeadTowardsTheSourceBalancesTheEars) {
    // Yaw +90: the source on the left now lies straight ahead.
    const auto s = render_object(90.0, 0.0, 1.0, 90.0);
    const double ild =
        band_level_db(s.leftPower, 2000, 8000) - band_level_db(s.rightPower, 2000, 8000);
    EXPECT_LT(std::fabs(ild), 1.5);
    // The same source with the head turned the other way lies on the right.
    const auto r = render_object(-90.0, 0.0, 1.0);
    EXPECT_LT(band_level_db(r.leftPower, 2000, 8000) - band_level_db(r.rightPower, 2000, 8000),
              -6.0);
}

// Front and back sources reach an ear with the spectra of the measured directions in front
// (direction 12) and behind (direction 18): the rendered front/back difference per band follows
// the difference in the stored ear spectra. A close object keeps the diffuse part small.
TEST(BinauralProcessor, FrontAndBackDifferAsTheMeasuredData) {
    const auto front = render_object(4.0, 0.0, 0.25);
    const auto back = render_object(179.0, 0.0, 0.25);

    std::vector<Spectrum> left(36), right(36);
    std::vector<std::vector<float>> store(4 * 36, std::vector<float>(513));
    for (int d = 0; d < 36; ++d) {
        left[d] = {store[4 * d].data(), store[4 * d + 1].data()};
        right[d] = {store[4 * d + 2].data(), store[4 * d + 3].data()};
    }
    std::vector<float> az(36), el(36);
    load_direction_band_tables(left.data(), right.data(), 513, 36, az.data(), el.data());
    // Both the analysis frames and the stored spectra have 513 bins of a 1024-point transform.
    std::vector<double> frontData(513), backData(513);
    for (int k = 0; k < 513; ++k) {
        frontData[k] = left[12].re[k] * left[12].re[k] + left[12].im[k] * left[12].im[k];
        backData[k] = left[18].re[k] * left[18].re[k] + left[18].im[k] * left[18].im[k];
    }
    const double bands[][2] = {{1000, 2000}, {2000, 4000}, {4000, 8000}, {8000, 16000}};
    double largest = 0.0;
    for (const auto& b : bands) {
        const double rendered =
            band_level_db(front.leftPower, b[0], b[1]) - band_level_db(back.leftPower, b[0], b[1]);
        const double data =
            band_level_db(frontData, b[0], b[1]) - band_level_db(backData, b[0], b[1]);
        EXPECT_NEAR(rendered, data, 2.0) << b[0] << " Hz";
        largest = std::max(largest, std::fabs(data));
    }
    EXPECT_GT(largest, 3.0);  // the data set does tell front from back
}

// After a master mute the input spectra are zero; the output fades as the tails run out: one
// hop of synthesis overlap, (4096 - 512) / 512 = 7 blocks of convolution tail and one block of
// direct-filter tail.
TEST(BinauralProcessor, MasterMuteFadesOutWithinTheTailLength) {
    BinauralHarness h(2);
    ASSERT_TRUE(h.configured());
    Noise noise(5);
    h.render_noise(12, noise, nullptr, nullptr);
    h.processor().GetOutputControl()->SetMasterMute(true);
    constexpr int kTailBlocks = 1 + 7 + 1;
    std::vector<float> left, right;
    h.render_noise(kTailBlocks + 2, noise, &left, &right);
    double firstPeak = 0.0, lastPeak = 0.0;
    for (int i = 0; i < kBlock; ++i) firstPeak = std::max<double>(firstPeak, std::fabs(left[i]));
    for (std::size_t i = kTailBlocks * kBlock; i < left.size(); ++i)
        lastPeak = std::max({lastPeak, std::fabs(static_cast<double>(left[i])),
                             std::fabs(static_cast<double>(right[i]))});
    EXPECT_GT(firstPeak, 1e-3);                             // not cut to zero at once
    EXPECT_LT(20.0 * std::log10(lastPeak + 1e-30), -90.0);  // silent after the tails
}

// Gain control off (control mode 0) skips the output stage: a loud scene goes past full scale.
// Any other mode limits it to +-1: one object pushed by a master gain of 40, and an 8-channel bed
// (the default directions) whose inputs peak at +12 dBFS.
TEST(BinauralProcessor, OutputStageFollowsTheGainControlMode) {
    struct Scene {
        int inputs;
        float amplitude;  // uniform noise peak
        double masterGain;
    } scenes[] = {{1, 0.5f, 40.0}, {8, 4.0f, 1.0}};
    for (const Scene& scene : scenes) {
        for (int mode : {0, 1, 2, 3}) {
            BinauralHarness h(scene.inputs);
            ASSERT_TRUE(h.configured());
            h.processor().GetAgcControl()->SetMode(mode);
            h.processor().GetOutputControl()->SetMasterGain(scene.masterGain);
            Noise noise(9);
            std::vector<float> left, right;
            for (int b = 0; b < 24; ++b) {
                for (int c = 0; c < scene.inputs; ++c)
                    for (float& s : h.plane(c)) s = noise.next(scene.amplitude);
                h.render(&left, &right);
            }
            double peak = 0.0;
            for (std::size_t i = 0; i < left.size(); ++i)
                peak = std::max({peak, std::fabs(static_cast<double>(left[i])),
                                 std::fabs(static_cast<double>(right[i]))});
            if (mode == 0)
                EXPECT_GT(peak, 1.0) << scene.inputs << " inputs, mode " << mode;
            else
                EXPECT_LE(peak, 1.0) << scene.inputs << " inputs, mode " << mode;
        }
    }
}

}  // namespace
}  // namespace vrprocessor
