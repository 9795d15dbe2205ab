// Kind 12, the low-complexity spatial-capture synthesis: when it renders and when it refuses,
// its gain control, and the direction it gives a source once the analysis (kind 8) feeds it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/processors/spac/spac_analysis_processor.h"
#include "vrprocessor/processors/spac/spac_synthesis_lc_processor.h"
#include "vrprocessor/spac/spac_lc_analysis.h"
#include "vrprocessor/spac/spac_lc_engine.h"
#include "vrprocessor/spac/spac_lc_selector.h"
#include "vrprocessor/tables/spac_array_tables.h"
#include "vrprocessor/tests/binaural_test_support.h"
#include "vrprocessor/tests/spac_lc_test_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using testing::band_level_db;
using testing::measure;

ProcessorConfig synthesis_config(int inputs, int block) {
    // Two output channels in each case, because the synthesis writes two ears; render_plane_wave
    // also starts its analysis configuration from here and then sets the device name.
    return testing::stream_config("", inputs, 2, block);
}

SpacMetadataConfig metadata_config(int bands, int channels) {
    SpacMetadataConfig m(bands, 1, channels);
    for (int b = 0; b < bands; ++b) {
        // The product comes before the integer division, so fewer bands still span the whole
        // table: with 16 bands, band 1 takes entry 1 * 32 / 16 = 2 and band 15 takes entry 30.
        // With 32 bands each takes its own entry.
        m.bandFrequency[b] = spac_tables::kBandFrequency[b * 32 / bands];
        m.diffuseGain[b] = 1.0f;
        m.directGain[b] = 1.0f;
    }
    for (int c = 0; c < channels; ++c) {
        // Channel 0 sits at 90 degrees, to the left, and the rest follow at equal steps: four
        // channels stand at 90, 180, 270 and 360 degrees.
        m.channelAzimuth[c] = static_cast<float>(M_PI / 2 + 2 * M_PI * c / channels);
        m.channelDistance[c] = 1.0f;
    }
    return m;
}

// A configured kind 12 with its own input and output blocks.
class Synthesis {
public:
    // The output starts at 7.0, a value that shows whether a refused Process() touched the buffer.
    // It holds both ears interleaved, hence 2 * block.
    Synthesis(int inputs, int block)
        : inputs_(inputs),
          block_(block),
          planes_(inputs, std::vector<float>(block)),
          out_(2 * block, 7.0f) {
        EXPECT_EQ(p_.Configure(synthesis_config(inputs, block)), 0);
        outPointer_ = out_.data();
        p_.SetOutput(&outPointer_);
        std::vector<float*> ptrs;
        for (auto& pl : planes_) ptrs.push_back(pl.data());
        p_.SetInput(ptrs.data());
    }
    SpacSynthesisProcessorLC& p() { return p_; }
    std::vector<std::vector<float>>& planes() { return planes_; }
    const std::vector<float>& out() const { return out_; }
    // SetConfiguration's outcome is not reported here, so the tests read built() afterwards to
    // learn whether the configuration was taken.
    void configure(const SpacMetadataConfig& m) {
        p_.GetSynthesisMetadataControl()->SetConfiguration(m);
    }
    int process() { return p_.Process(); }
    // Covers both ears of the latest block. Before a successful process() it would return the 7.0
    // fill.
    double peak() const {
        double m = 0.0;
        for (float v : out_) m = std::max<double>(m, std::fabs(v));
        return m;
    }

private:
    SpacSynthesisProcessorLC p_;
    int inputs_, block_;
    std::vector<std::vector<float>> planes_;
    std::vector<float> out_;
    float* outPointer_ = nullptr;
};

void fill_noise(std::vector<std::vector<float>>& planes, uint32_t seed, float rms) {
    for (size_t c = 0; c < planes.size(); ++c) {
        // The step of 97 gives each channel its own noise. It also exceeds the 30 consecutive
        // seeds of the limiter test, so no block there repeats another block's channel.
        std::vector<float> n = simulation::white_noise(planes[c].size(), rms, seed + 97 * c);
        // Copied rather than moved: a copy of equal length reuses the plane's storage, so the
        // addresses Synthesis passed to SetInput still point at the samples. Moving would swap in
        // another buffer.
        planes[c] = n;
    }
}

TEST(SpacSynthesisProcessorLC, RegistryMakesKindTwelveWithItsControls) {
    ProcessorRegistry::Initialize();
    std::unique_ptr<IProcessor> p(ProcessorRegistry::Create(kSpacSynthesisProcessorLC));
    ASSERT_NE(p, nullptr);
    auto* base = dynamic_cast<SpacSynthesisProcessorLC*>(p.get());
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->HasOutputControl() && base->HasListenerControl() &&
                base->HasSynthesisMetadataControl() && base->HasAgcControl());
    // Joined with "or", so a single unexpected control is enough to fail.
    EXPECT_FALSE(base->HasInputControl() || base->HasInputSpatialControl() ||
                 base->HasAnalysisMetadataControl());
    for (int inputs : {2, 4, 8})
        for (int block : {512, 1024}) {
            // A fresh processor for each combination, so no acceptance depends on an earlier
            // Configure.
            SpacSynthesisProcessorLC q;
            EXPECT_EQ(q.Configure(synthesis_config(inputs, block)), 0) << inputs << " " << block;
        }
    SpacSynthesisProcessorLC q;
    EXPECT_NE(q.Configure(synthesis_config(3, 512)), 0);
}

TEST(SpacSynthesisProcessorLC, RendersOnlyWithAFittingConfiguration) {
    Synthesis s(4, 512);
    fill_noise(s.planes(), 1, 0.1f);
    // Nothing before a configuration: -1 and the output as it was.
    EXPECT_EQ(s.process(), -1);
    for (float v : s.out()) ASSERT_EQ(v, 7.0f);
    // 16 bands: not built.
    s.configure(metadata_config(16, 4));
    EXPECT_FALSE(s.p().built());
    EXPECT_EQ(s.process(), -1);
    // Another transport count than the stream's: ignored.
    s.configure(metadata_config(32, 8));
    EXPECT_FALSE(s.p().built());
    // Vectors shorter than the counts promise: ignored, nothing read past them.
    SpacMetadataConfig shortConfig = metadata_config(32, 4);
    // Only the vector shrinks; the configuration was still made for four channels, which matches
    // the stream, so the length check alone has to refuse it.
    shortConfig.channelAzimuth.resize(2);
    s.configure(shortConfig);
    EXPECT_FALSE(s.p().built());

    s.configure(metadata_config(32, 4));
    ASSERT_TRUE(s.p().built());
    EXPECT_EQ(s.process(), 0);
    s.configure(metadata_config(32, 2));  // wrong count again: the engine stays
    EXPECT_TRUE(s.p().built());
    // A 16-band configuration releases it.
    s.configure(metadata_config(16, 4));
    EXPECT_FALSE(s.p().built());
    EXPECT_EQ(s.process(), -1);
}

TEST(SpacSynthesisProcessorLC, ANewConfigurationRestartsTheEngine) {
    Synthesis s(2, 1024);
    s.configure(metadata_config(32, 2));
    fill_noise(s.planes(), 2, 0.1f);
    // Eight 1024-frame blocks outlast the two look-ahead blocks and the one of input delay, so the
    // last one holds sound. They also leave the five-entry ring's write index at 8 mod 5 = 3; ten
    // blocks would bring it back to 0 and defeat the check below.
    for (int b = 0; b < 8; ++b) ASSERT_EQ(s.process(), 0);
    EXPECT_GT(s.peak(), 0.01);
    EXPECT_NE(s.p().engine()->analysis->write, 0);

    s.configure(metadata_config(32, 2));
    ASSERT_TRUE(s.p().built());
    EXPECT_EQ(s.p().engine()->analysis->write, 0);
    // -1 is the selector's state before its first update, so no pair survives from the earlier
    // run.
    EXPECT_EQ(s.p().engine()->selector->selected, -1);
    // The ring starts empty again: the look-ahead blocks are silent.
    for (int b = 0; b < 2; ++b) {
        // The planes still hold the noise from before, so an output of exactly zero can only come
        // from the emptied ring.
        ASSERT_EQ(s.process(), 0);
        EXPECT_EQ(s.peak(), 0.0) << b;
    }
}

TEST(SpacSynthesisProcessorLC, TheLimiterKeepsLoudTransportWithinFullScale) {
    // Transport channels at +12 dBFS: the plain output clips far beyond full scale, the gain
    // control keeps every sample within it.
    double plainPeak = 0.0, limitedPeak = 0.0;
    for (int mode : {0, 1}) {
        // Rebuilt for each mode so that neither the ring nor the gain carries over from the other
        // run.
        Synthesis s(8, 512);
        s.configure(metadata_config(32, 8));
        s.p().GetAgcControl()->SetMode(mode);
        double peak = 0.0;
        for (int b = 0; b < 30; ++b) {
            fill_noise(s.planes(), 100 + b, 4.0f);
            ASSERT_EQ(s.process(), 0);
            peak = std::max(peak, s.peak());
        }
        (mode == 0 ? plainPeak : limitedPeak) = peak;
    }
    EXPECT_GT(plainPeak, 2.0);
    EXPECT_LE(limitedPeak, 1.0);
    // Without a lower bound, an output that was muted or turned far down would pass as well.
    EXPECT_GT(limitedPeak, 0.5);
}

// --- The analysis feeding the synthesis ----------------------------------------------------

struct Ears {
    std::vector<float> left, right;
};

// A tz1 plane wave of white noise from `azimuthDeg`, analysed by kind 8 (two transport
// channels) and rendered by kind 12 with the listener turned by `yawDeg`.
Ears render_plane_wave(double azimuthDeg, double yawDeg) {
    constexpr int kBlock = 512;
    constexpr int kBlocks = 60;
    const std::vector<float> source = simulation::white_noise(kBlock * kBlocks, 0.1f, 21);
    const auto mics = simulation::simulate_plane_wave(source, 1, azimuthDeg, 0.0);

    SpacAnalysisProcessor analysis;
    ProcessorConfig ac = synthesis_config(8, kBlock);
    // This transport count has to equal the input count given to the synthesis below, or its
    // configuration would be ignored.
    ac.outputChannels = 2;
    ac.deviceName = "tz1";
    EXPECT_EQ(analysis.Configure(ac), 0);
    std::vector<float> transport(2 * kBlock);
    float* transportOut = transport.data();
    analysis.SetOutput(&transportOut);

    SpacSynthesisProcessorLC synthesis;
    EXPECT_EQ(synthesis.Configure(synthesis_config(2, kBlock)), 0);
    // Handed over before the loop, since Process() returns -1 until a fitting configuration has
    // built the engine.
    synthesis.GetSynthesisMetadataControl()->SetConfiguration(
        *analysis.GetAnalysisMetadataControl()->GetConfiguration());
    synthesis.GetListenerControl()->SetYaw(yawDeg);
    std::vector<float> planeL(kBlock), planeR(kBlock), out(2 * kBlock);
    float* inPlanes[2] = {planeL.data(), planeR.data()};
    float* outPointer = out.data();
    synthesis.SetInput(inPlanes);
    synthesis.SetOutput(&outPointer);

    Ears ears;
    for (int b = 0; b < kBlocks; ++b) {
        float* mic[8];
        // The pointers move on by one block each time round, so the analysis reads the simulated
        // signals in place.
        for (int c = 0; c < 8; ++c) mic[c] = const_cast<float*>(mics[c].data()) + b * kBlock;
        analysis.SetInput(mic);
        EXPECT_EQ(analysis.Process(), 0);
        for (int f = 0; f < kBlock; ++f) {
            // The analysis writes its transport interleaved while the synthesis reads separate
            // planes, so the samples are split here.
            planeL[f] = transport[2 * f];
            planeR[f] = transport[2 * f + 1];
        }
        // Passed on between the two Process() calls, so the synthesis renders this block's
        // transport with this block's directions.
        synthesis.GetSynthesisMetadataControl()->SetBlockMetadata(
            *analysis.GetAnalysisMetadataControl()->GetBlockMetadata());
        EXPECT_EQ(synthesis.Process(), 0);
        for (int f = 0; f < kBlock; ++f) {
            ears.left.push_back(out[2 * f]);
            ears.right.push_back(out[2 * f + 1]);
        }
    }
    return ears;
}

double ild_db(const Ears& e) {
    // The offset counts in the 512-frame blocks of render_plane_wave and must follow any change of
    // kBlock there.
    const auto s = measure(e.left, e.right, 20 * 512);
    // Positive when the left ear is louder. Between 2 and 8 kHz the head shadows the far ear
    // strongly, which makes the level difference a clear sign of the side.
    return band_level_db(s.leftPower, 2000, 8000) - band_level_db(s.rightPower, 2000, 8000);
}

TEST(SpacSynthesisProcessorLC, ASourceSoundsFromItsSideAndCentresWhenFaced) {
    for (double azimuth : {60.0, 90.0, 120.0, -60.0, -90.0, -120.0}) {
        const double ild = ild_db(render_plane_wave(azimuth, 0.0));
        // Positive azimuths lie to the left, so the sign is flipped for the right: a source at -90
        // with a difference of -6 dB counts as 6.
        EXPECT_GE(azimuth > 0 ? ild : -ild, 4.0) << azimuth;
        // Turning by the source's own azimuth puts it straight ahead. The 2.5 dB limit stays below
        // the 4 dB demanded above, so a rendering that ignored the yaw could not pass both.
        const double faced = ild_db(render_plane_wave(azimuth, azimuth));
        EXPECT_LT(std::fabs(faced), 2.5) << azimuth;
    }
}

}  // namespace
}  // namespace vrprocessor
