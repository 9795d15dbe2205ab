// One damaged input sample (NaN, an infinity or a value far beyond any sound) in a stream: every
// renderer kind and the late reverberator keep rendering as if it had been silence, never emit a
// non-finite sample and carry nothing of it into later blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/dsp/band_gain_curve.h"
#include "vrprocessor/dsp/late_reverb.h"
#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/framework/spac_metadata.h"
#include "vrprocessor/tables/critical_bands.h"
#include "vrprocessor/tests/spac_lc_test_support.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

using Planes = std::vector<std::vector<float>>;

constexpr float kInf = std::numeric_limits<float>::infinity();
// 3e38 is finite, so a plain finiteness test lets it through, yet it is so close to the float
// maximum of about 3.4e38 that a gain of 1.2 or squaring it overflows.
const float kDamaged[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 3e38f};

constexpr int kBlocks = 24;
// Six blocks come before the damage, so the renderers already carry signal history, and 17 follow
// in which a leftover would show.
constexpr int kDamagedBlock = 6;
constexpr int kDamagedFrame = 100;

// Each channel has its own seed, so the channels are not copies of one another.
Planes noise_planes(int channels, int frames) {
    Planes p;
    for (int c = 0; c < channels; ++c)
        p.push_back(testing::seeded_noise(static_cast<std::size_t>(frames), 11u + c));
    return p;
}

// A metadata configuration of 32 bands and unit gains for `channels` transport channels: eight are
// the cube's corners, fewer lie around the horizon.
SpacMetadataConfig metadata_config(int channels) {
    SpacMetadataConfig m(32, 1, channels);
    for (int b = 0; b < 32; ++b) {
        m.bandFrequency[b] = 100.0f * static_cast<float>(b + 1);
        m.directGain[b] = m.diffuseGain[b] = 1.0f;
    }
    const float degree = static_cast<float>(M_PI / 180.0);
    // The same four azimuths serve the lower corners (channels 0 to 3) and the upper ones (4 to
    // 7). With elevation 35.26439 degrees and distance sqrt(3), a corner is 1 away from the centre
    // along each axis.
    const float cubeAzimuth[] = {45, 135, -135, -45};
    for (int c = 0; c < channels; ++c) {
        if (channels == 8) {
            m.channelAzimuth[c] = cubeAzimuth[c % 4] * degree;
            m.channelElevation[c] = (c < 4 ? -35.26439f : 35.26439f) * degree;
            m.channelDistance[c] = 1.7320508f;
        } else {
            // Evenly spaced around the circle: four channels lie at 0, 90, 180 and 270 degrees.
            // Elevation keeps the value the constructor gave it.
            m.channelAzimuth[c] = static_cast<float>(2 * M_PI * c / channels);
            m.channelDistance[c] = 1.0f;
        }
    }
    return m;
}

// One direction with the same values in all 32 bands. It is identical for every block, so
// differences between two renderings come from the input samples alone.
SpacBlockMetadata block_metadata() {
    SpacBlockMetadata m(32, 1);
    for (int b = 0; b < 32; ++b) {
        m.azimuth[0][b] = 0.7f;
        m.elevation[0][b] = 0.1f;
        m.ratio[0][b] = 0.6f;
    }
    return m;
}

bool metadata_finite(const SpacBlockMetadata& m) {
    for (const auto* rows : {&m.azimuth, &m.elevation, &m.ratio})
        for (const auto& row : *rows)
            for (float v : row)
                if (!std::isfinite(v)) return false;
    return true;
}

struct KindCase {
    int kind;
    int inputs, outputs, block;
    const char* device;
};

// Renders `input` through a fresh processor of the case; interleaved output of every block.
// Analysis kinds also have their metadata checked block by block.
std::vector<float> render(const KindCase& k, const Planes& input) {
    ProcessorRegistry::RegisterAll();
    // A new processor for each call keeps filter and reverberation state of one rendering out of
    // the next. `owner` holds it, and `p` is just a view of the same object.
    std::unique_ptr<IProcessor> owner(ProcessorRegistry::Create(k.kind));
    auto* p = dynamic_cast<BaseProcessor*>(owner.get());
    EXPECT_NE(p, nullptr);
    // A fatal gtest assertion cannot be used in a function that returns a value, hence the
    // explicit return. The empty result then fails the caller's peak or size check.
    if (!p) return {};
    EXPECT_EQ(p->Configure(testing::stream_config(k.device, k.inputs, k.outputs, k.block)), 0);
    // The control pointers are tested before each use, so a kind without synthesis or analysis
    // metadata runs through the same loop.
    ISynthesisMetadataControl* synthesis = p->GetSynthesisMetadataControl();
    const SpacBlockMetadata meta = block_metadata();
    if (synthesis) synthesis->SetConfiguration(metadata_config(k.inputs));
    IAnalysisMetadataControl* analysis = p->GetAnalysisMetadataControl();

    std::vector<float> block(static_cast<std::size_t>(k.block) * k.outputs);
    float* outPointer = block.data();
    // Set once: all blocks render into the same interleaved buffer, which is therefore copied out
    // after each Process call.
    p->SetOutput(&outPointer);
    std::vector<float> out;
    const int blocks = static_cast<int>(input[0].size()) / k.block;
    for (int b = 0; b < blocks; ++b) {
        // Block b of a channel starts at frame b * k.block. The const is cast away because
        // SetInput takes writable pointers.
        std::vector<float*> planes;
        for (const auto& plane : input)
            planes.push_back(const_cast<float*>(plane.data()) +
                             static_cast<std::size_t>(b) * k.block);
        if (synthesis) synthesis->SetBlockMetadata(meta);
        p->SetInput(planes.data());
        EXPECT_EQ(p->Process(), 0) << "block " << b;
        out.insert(out.end(), block.begin(), block.end());
        // Read after Process, so it is this block's analysis that is checked, including the block
        // with the damaged sample.
        if (analysis && analysis->GetBlockMetadata()) {
            EXPECT_TRUE(metadata_finite(*analysis->GetBlockMetadata())) << "block " << b;
        }
    }
    return out;
}

// The first output value past the block holding the damaged sample.
std::size_t settled_from(const KindCase& k) {
    // An index into interleaved output: for 512 frames and 2 outputs, (6 + 1) * 512 * 2 = 7168.
    return static_cast<std::size_t>(kDamagedBlock + 1) * k.block * k.outputs;
}

TEST(DamagedSamples, OneSampleCostsAtMostItsBlockInEveryKind) {
    const KindCase cases[] = {
        {kBypassProcessor, 2, 2, 512, ""},
        {kBinauralProcessor, 2, 2, 512, ""},
        {kBinauralProcessorLC, 2, 2, 512, "binauralprocessorlc"},
        {kSpacProcessor, 8, 2, 512, "tz1"},
        {kSpacProcessorLC, 3, 2, 1024, "marlo10"},
        {kLsSpacProcessor, 8, 5, 512, "tz0"},
        {kLsSpacShProcessor, 8, 4, 512, "tz0"},
        {kLsShProcessor, 2, 4, 512, ""},
        {kSpacAnalysisProcessor, 8, 8, 512, "tz1"},
        {kSpacSynthesisProcessor, 8, 2, 512, ""},
        {kLsSpacSynthesisProcessor, 8, 5, 512, ""},
        {kMobileAnalysisProcessor, 4, 2, 1024, "tovin4mic"},
        {kSpacSynthesisProcessorLC, 4, 2, 1024, ""},
        {kShBinauralProcessor, 4, 2, 512, ""},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE("kind " + std::to_string(k.kind));
        Planes input = noise_planes(k.inputs, kBlocks * k.block);
        const std::size_t at = static_cast<std::size_t>(kDamagedBlock) * k.block + kDamagedFrame;
        // The reference has silence where the damage will go, so both renderings differ in just
        // this sample of channel 0.
        input[0][at] = 0.0f;
        const std::vector<float> clean = render(k, input);
        float peak = 0.0f;
        for (float v : clean) peak = std::max(peak, std::fabs(v));
        // With silent output the comparisons below would hold without testing anything.
        ASSERT_GT(peak, 0.0f);
        for (float bad : kDamaged) {
            SCOPED_TRACE("damaged sample " + std::to_string(bad));
            input[0][at] = bad;
            const std::vector<float> out = render(k, input);
            ASSERT_EQ(out.size(), clean.size());
            // Counted over the whole output, the damaged block included. It is also needed for the
            // comparison below, where std::max(worst, NaN) returns `worst` and so would pass over
            // a NaN.
            const auto nonFinite =
                std::count_if(out.begin(), out.end(), [](float v) { return !std::isfinite(v); });
            EXPECT_EQ(nonFinite, 0);
            // Later blocks render what a silent sample would have left.
            double worst = 0.0;
            for (std::size_t i = settled_from(k); i < out.size(); ++i)
                worst = std::max(worst, std::fabs(static_cast<double>(out[i]) - clean[i]));
            // The limit is relative to the clean peak, 80 dB below it, because the kinds render at
            // different levels.
            EXPECT_LE(worst, 1e-4 * peak);
        }
    }
}

TEST(DamagedSamples, LateReverberatorForgetsADamagedSample) {
    constexpr int kBlock = 512;
    float bandGains[kCriticalBandCount];
    band_gain_curve(nullptr, kCriticalBandCount, kCriticalBandCentreHz, bandGains);
    // Creates and frees a reverberator per call, so no tail passes from one run to the next. The
    // result holds a block of left, then a block of right, in turn; that order is fine for
    // comparing runs with each other.
    auto run = [&](const std::vector<float>& input) {
        LateReverb* r = nullptr;
        EXPECT_EQ(late_reverb_create(&r, 48000, kCriticalBandCount, kCriticalBandCentreHz,
                                     kLcReverbTimeSeconds, bandGains, 1, 2, kBlock, 40.0f, true),
                  0);
        std::vector<float> out;
        std::vector<float> left(kBlock), right(kBlock);
        float* const outs[] = {left.data(), right.data()};
        for (std::size_t o = 0; o + kBlock <= input.size(); o += kBlock) {
            const float* in = input.data() + o;
            late_reverb_process(r, &in, outs);
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
        late_reverb_free(r);
        return out;
    };
    std::vector<float> input = testing::seeded_noise(kBlocks * kBlock, 5u);
    const std::size_t at = static_cast<std::size_t>(kDamagedBlock) * kBlock + kDamagedFrame;
    input[at] = 0.0f;
    const std::vector<float> clean = run(input);
    for (float bad : kDamaged) {
        SCOPED_TRACE("damaged sample " + std::to_string(bad));
        input[at] = bad;
        // Compared for exact equality over the whole length, the damaged block included. A NaN
        // would fail this too, since it is unequal even to itself.
        const std::vector<float> out = run(input);
        ASSERT_EQ(out.size(), clean.size());
        // The damaged sample counts as silence: nothing of it may reach the tail.
        EXPECT_TRUE(out == clean);
    }
}

// Here the simulator is tested rather than a renderer: sample 3000 of the source is replaced, and
// the whole result must equal the one obtained with a zero there.
TEST(DamagedSamples, SimulatedArrayHearsADamagedSampleAsSilence) {
    std::vector<float> source = testing::seeded_noise(8192, 9u);
    source[3000] = 0.0f;
    const auto clean = simulation::simulate_plane_wave(source, 1, 40.0, 10.0);
    for (float bad : kDamaged) {
        SCOPED_TRACE("damaged sample " + std::to_string(bad));
        source[3000] = bad;
        EXPECT_TRUE(simulation::simulate_plane_wave(source, 1, 40.0, 10.0) == clean);
    }
}

}  // namespace
}  // namespace vrprocessor
