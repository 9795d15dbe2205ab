// The gain control of the microphone-array processor on headphones (kind 3): off, it leaves the
// level to the master gain and the output gain alone; a mode change restarts it at the next
// block, which its fast-gain trace shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/temp_folder.h"
#include "common/wav/wav_file.h"
#include "vrprocessor/dsp/agc.h"
#include "vrprocessor/framework/trace_manager.h"
#include "vrprocessor/processors/spac/spac_processor.h"
#include "vrprocessor/tests/spac_render_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::Planes;
using testing::spac_render_config;
using testing::SpacHarness;
namespace simulation = vrprocessor::simulation;

constexpr int kBlock = 512;
// The gain control's start value after every reset (about -42 dB).
constexpr float kRestartGain = 0.0078f;

Planes plane_wave(int blocks) {
    return simulation::simulate_plane_wave(simulation::white_noise(blocks * kBlock, 0.05f, 8), 1,
                                           60.0, 0.0);
}

SpacProcessor& kind3(SpacHarness& h) {
    return dynamic_cast<SpacProcessor&>(h.processor());
}

TEST(SpacGainControl, ModeZeroLeavesTheLevelToTheMasterGain) {
    constexpr int kBlocks = 16;
    const Planes mics = plane_wave(kBlocks);
    Planes full, half;
    for (double gain : {1.0, 0.5}) {
        SpacHarness h(kSpacProcessor, spac_render_config(2, "tz1"));
        ASSERT_EQ(h.result(), 0);
        h.processor().GetAgcControl()->SetMode(0);
        h.processor().GetOutputControl()->SetMasterGain(gain);
        h.render(mics, 0, kBlocks, gain == 1.0 ? &full : &half);
        // Never reset, never applied: the state is the one made at configuration.
        const AgcState* agc = kind3(h).gainControl();
        EXPECT_EQ(kind3(h).gainControlMode(), 3);
        EXPECT_EQ(agc->mode, 3);
        EXPECT_EQ(agc->fast.count, 0);
        EXPECT_FLOAT_EQ(agc->fast.gain, kRestartGain);
        EXPECT_EQ(agc->limiter->peaks[0], 0.0f);  // the limiter never ran
    }
    // The synthesis carries 0.7 x master gain: half the gain, exactly half the sound.
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < full[c].size(); ++i) {
            ASSERT_EQ(half[c][i], 0.5f * full[c][i]) << c << " " << i;
            energy += full[c][i] * full[c][i];
        }
    EXPECT_GT(energy, 0.0);
}

TEST(SpacGainControl, ModeChangeRestartsAtTheNextBlock) {
    constexpr int kTracking = 30, kFrozen = 10, kAgain = 30;
    const Planes mics = plane_wave(kTracking + kFrozen + kAgain);
    SpacHarness h(kSpacProcessor, spac_render_config(2, "tz0"));
    ASSERT_EQ(h.result(), 0);
    SpacProcessor& p = kind3(h);
    vektesting::TempFolder folder("vek_spac_agc");
    TraceManager traces;
    p.RegisterTraces(traces);
    traces.SetWritePrefix(folder.file("t"));
    traces.SetEnabledKinds("*");
    std::string error;
    ASSERT_EQ(traces.Declare(&error), 0) << error;
    IAgcControl* control = p.GetAgcControl();
    Planes out;
    auto step = [&](int b) {
        h.render(mics, b, 1, &out);
        ASSERT_EQ(traces.WriteBlock(&error), 0) << error;
    };

    control->SetMode(2);  // internal 1: tracking with the master gain
    for (int b = 0; b < kTracking; ++b) step(b);
    control->SetMode(1);                // internal 2: limiter only
    EXPECT_EQ(p.gainControlMode(), 1);  // not before the next block
    for (int b = kTracking; b < kTracking + kFrozen; ++b) step(b);
    EXPECT_EQ(p.gainControlMode(), 2);
    control->SetMode(2);
    EXPECT_EQ(p.gainControlMode(), 2);
    for (int b = kTracking + kFrozen; b < kTracking + kFrozen + kAgain; ++b) step(b);
    EXPECT_EQ(p.gainControlMode(), 1);
    traces.Close();

    vekwav::WavAudio trace;
    ASSERT_TRUE(vekwav::read_wav(folder.file("t.agc.fast.gain.wav"), &trace, &error)) << error;
    const std::vector<float>& fast = trace.planes.at(0);
    ASSERT_EQ(fast.size(), static_cast<std::size_t>(kTracking + kFrozen + kAgain));
    EXPECT_GT(fast[kTracking - 1], 0.1f);  // the tracking climbed
    // Mode 1 restarts and holds the start value; mode 2 restarts again and climbs from it.
    for (int b = kTracking; b < kTracking + kFrozen; ++b) EXPECT_FLOAT_EQ(fast[b], kRestartGain);
    EXPECT_FLOAT_EQ(fast[kTracking + kFrozen], kRestartGain);
    EXPECT_GT(fast.back(), 0.1f);
    // The ".meta" record carries the band directions before and after the listener's turn.
    for (const char* suffix : {".meta.azi.wav", ".meta.rotatedEle.wav"}) {
        vekwav::WavAudio meta;
        ASSERT_TRUE(vekwav::read_wav(folder.file(std::string("t") + suffix), &meta, &error))
            << error;
        EXPECT_EQ(meta.frames(), static_cast<std::size_t>(32 * (kTracking + kFrozen + kAgain)));
    }
}

}  // namespace
}  // namespace vrprocessor
