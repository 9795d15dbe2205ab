// The kind-8 analysis processor: its configuration check, the metadata configuration it
// publishes, its transport audio in both output modes and the timing of its block metadata.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"
#include "vrprocessor/processors/spac/spac_analysis_processor.h"
#include "vrprocessor/spac/mic_equalizer.h"
#include "vrprocessor/tables/spac_tuning_tables.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vrprocessor {
namespace {

// Drives the processor through its public calls and compares what comes out with its own input,
// the tuning tables, a separately run equaliser or a second processor fed the same signal. The
// signal tests build a whole eight-channel recording first; AnalysisHarness then configures a
// processor, binds its output buffer once, and process() hands over one 512-frame slice per call.
// Blocks must go in ascending order from 0, because the smoothing, the equaliser and the
// two-output delay carry state from one block to the next. With eight outputs, audio and metadata
// belong to the block just processed; with two, both belong to the block before.
constexpr int kBlock = 512;
// The cube's corners lie at (±1, ±1, ±1): height 1 over a horizontal distance of sqrt(2), about
// 35.3 degrees, at distance sqrt(3) from the centre.
constexpr float kCubeElevationRad = 0.61547971f;  // atan(1 / sqrt(2))

// Fills in a shape that is accepted when the device is known and outputs is 2 or 8. Tests of
// refusals start from here and overwrite single fields.
ProcessorConfig analysis_config(const std::string& device, int outputs) {
    ProcessorConfig c;
    c.inputChannels = 8;
    c.outputChannels = outputs;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = kBlock;
    c.sampleRate = 48000;
    c.deviceName = device;
    return c;
}

// A configured kind-8 processor fed from whole simulated signals, block by block.
class AnalysisHarness {
public:
    // The output buffer holds one interleaved block, 512 * 8 = 4096 samples for eight outputs, and
    // is overwritten by the next process() call.
    AnalysisHarness(const std::string& device, int outputs)
        : processor_(new SpacAnalysisProcessor), outputs_(outputs), out_(kBlock * outputs) {
        // The code is kept rather than asserted here, because the fatal gtest assertions cannot be
        // used in a constructor. Each test asserts result() before it goes on.
        result_ = processor_->Configure(analysis_config(device, outputs));
        // The processor receives the address of a member, not of a local, since the output is
        // bound once and process() never sets it again. A harness must therefore stay where it was
        // built.
        outPointer_ = out_.data();
        processor_->SetOutput(&outPointer_);
    }
    int result() const { return result_; }
    SpacAnalysisProcessor& processor() { return *processor_; }
    // Null when Configure refused, so result() has to be checked before this is dereferenced.
    IAnalysisMetadataControl* metadata() { return processor_->GetAnalysisMetadataControl(); }
    // Processes block `block` of the eight channels; the output block stays in output().
    void process(const std::vector<std::vector<float>>& channels, int block) {
        // One pointer per channel into the caller's recording, with no copy: block 30 starts at
        // sample 30 * 512 = 15360. The recording must hold at least block + 1 blocks. The
        // const_cast only satisfies the non-const parameter of SetInput.
        float* planes[8];
        for (int c = 0; c < 8; ++c)
            planes[c] =
                const_cast<float*>(channels[c].data()) + static_cast<std::size_t>(block) * kBlock;
        processor_->SetInput(planes);
        // A fatal failure returns from this helper only; the calling test carries on and is still
        // reported as failed.
        ASSERT_EQ(processor_->Process(), 0);
    }
    // Frames are interleaved: with two outputs, frame 3 of channel 1 is sample 3 * 2 + 1 = 7.
    float output(int frame, int channel) const { return out_[frame * outputs_ + channel]; }

private:
    std::unique_ptr<SpacAnalysisProcessor> processor_;
    int outputs_;
    std::vector<float> out_;
    float* outPointer_ = nullptr;
    int result_ = -1;
};

struct CheckCase {
    const char* what;
    const char* device;
    int inputs, outputs, block, rate, formatOk, reserved;
    bool accepted;
};
// Each refused row departs in a single field from a tz1 shape with two or eight outputs that is
// accepted, so a failure points at one check. Keep new refusals to one changed field too.
const CheckCase kCheckCases[] = {
    {"tz0 to eight", "tz0", 8, 8, 512, 48000, 1, 0, true},
    {"tz1 to two", "tz1", 8, 2, 512, 48000, 1, 0, true},
    {"equalised tz1 to eight", "tz1AnalysisMicEq", 8, 8, 512, 48000, 1, 0, true},
    {"names are exact", "TZ1", 8, 8, 512, 48000, 1, 0, false},
    {"unknown device", "marlo", 8, 8, 512, 48000, 1, 0, false},
    {"no device", "", 8, 8, 512, 48000, 1, 0, false},
    {"six inputs", "tz1", 6, 2, 512, 48000, 1, 0, false},
    {"four outputs", "tz1", 8, 4, 512, 48000, 1, 0, false},
    {"one output", "tz1", 8, 1, 512, 48000, 1, 0, false},
    {"long block", "tz1", 8, 8, 1024, 48000, 1, 0, false},
    {"44.1 kHz", "tz1", 8, 8, 512, 44100, 1, 0, false},
    {"sample format", "tz1", 8, 8, 512, 48000, 0, 0, false},
    {"reserved set", "tz1", 8, 8, 512, 48000, 1, 1, false},
};

TEST(SpacAnalysisProcessor, AcceptsOnlyItsConfigurations) {
    for (const CheckCase& c : kCheckCases) {
        ProcessorConfig config = analysis_config(c.device, c.outputs);
        config.inputChannels = c.inputs;
        config.blockSize = c.block;
        config.sampleRate = c.rate;
        config.formatOk = c.formatOk;
        config.reservedSet = c.reserved;
        // A fresh processor per row keeps an accepted configuration from leaking into the next
        // row.
        SpacAnalysisProcessor p;
        // Configure returns 0 on success; its return value and configured() have to agree for
        // every row.
        EXPECT_EQ(p.Configure(config) == 0, c.accepted) << c.what;
        EXPECT_EQ(p.configured(), c.accepted) << c.what;
        // A refused configuration builds nothing, not even the metadata control.
        if (!c.accepted) {
            EXPECT_EQ(p.GetAnalysisMetadataControl(), nullptr) << c.what;
        }
    }
}

TEST(SpacAnalysisProcessor, RegistryMakesKindEight) {
    // The registry has to be initialised before Create is asked for a kind.
    ProcessorRegistry::Initialize();
    std::unique_ptr<IProcessor> p(ProcessorRegistry::Create(kSpacAnalysisProcessor));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<SpacAnalysisProcessor*>(p.get()), nullptr);
    auto* base = dynamic_cast<BaseProcessor*>(p.get());
    EXPECT_TRUE(base->HasInputControl() && base->HasOutputControl() &&
                base->HasAnalysisMetadataControl());
    // The controls are joined with "or", so a single unexpected one is enough to fail.
    EXPECT_FALSE(base->HasListenerControl() || base->HasSynthesisMetadataControl() ||
                 base->HasAgcControl() || base->HasInputSpatialControl());
}

// No block is processed here: configuration and block metadata must both be readable straight
// after Configure.
TEST(SpacAnalysisProcessor, PublishesItsConfigurationAtOnce) {
    struct Case {
        const char* device;
        int outputs;
        const float* equaliser;  // null: the tables alone
    };
    const Case cases[] = {{"tz1", 8, spac_tuning::kEqualiserTz1},
                          {"tz1", 2, spac_tuning::kEqualiserTz1},
                          {"tz0", 8, spac_tuning::kEqualiserTz0},
                          {"tz0", 2, spac_tuning::kEqualiserTz0},
                          {"tz1AnalysisMicEq", 8, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.outputs));
        AnalysisHarness h(c.device, c.outputs);
        ASSERT_EQ(h.result(), 0);
        const SpacMetadataConfig* config = h.metadata()->GetConfiguration();
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->bandCount, 32);
        EXPECT_EQ(config->timeSlots, 1);
        EXPECT_EQ(config->transportChannels, c.outputs);
        EXPECT_EQ(config->bandFrequency[0], 47.0f);
        EXPECT_EQ(config->bandFrequency[31], 23953.0f);
        for (int b = 0; b < 32; ++b) {
            // The equalised device corrects the microphone signals themselves, so its published
            // gains carry no second correction and the factor is 1. For the others the same factor
            // scales the direct and the diffuse gain of a band.
            const float eq = c.equaliser ? c.equaliser[b] : 1.0f;
            EXPECT_FLOAT_EQ(config->directGain[b], spac_tuning::kDirectGain[b] * eq) << b;
            EXPECT_FLOAT_EQ(config->diffuseGain[b], spac_tuning::kDiffuseGain[b] * eq) << b;
        }
        const SpacBlockMetadata* block = h.metadata()->GetBlockMetadata();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->timeSlots, 1);
        EXPECT_EQ(block->bandCount, 32);
    }
}

TEST(SpacAnalysisProcessor, DescribesTheTransportMicrophones) {
    const float pi = 3.1415927f;
    // tz1, eight outputs: the cube's corners in order.
    AnalysisHarness eight("tz1", 8);
    ASSERT_EQ(eight.result(), 0);
    const SpacMetadataConfig* c = eight.metadata()->GetConfiguration();
    // Azimuths repeat every four microphones, the lower four first. Microphone 6 takes entry 6 % 4
    // = 2, -3 pi / 4, in the upper layer: the corner diagonally opposite microphone 0.
    const float azimuths[4] = {pi / 4, 3 * pi / 4, -3 * pi / 4, -pi / 4};
    for (int m = 0; m < 8; ++m) {
        EXPECT_FLOAT_EQ(c->channelAzimuth[m], azimuths[m % 4]) << m;
        EXPECT_FLOAT_EQ(c->channelElevation[m], m < 4 ? -kCubeElevationRad : kCubeElevationRad);
        EXPECT_FLOAT_EQ(c->channelDistance[m], std::sqrt(3.0f));
    }
    // Two outputs: microphones 0 and 6.
    AnalysisHarness two("tz1", 2);
    ASSERT_EQ(two.result(), 0);
    // With two outputs the entries are indexed by output channel, not by microphone: entry 1
    // describes microphone 6.
    c = two.metadata()->GetConfiguration();
    EXPECT_FLOAT_EQ(c->channelAzimuth[0], pi / 4);
    EXPECT_FLOAT_EQ(c->channelElevation[0], -kCubeElevationRad);
    EXPECT_FLOAT_EQ(c->channelAzimuth[1], -3 * pi / 4);
    EXPECT_FLOAT_EQ(c->channelElevation[1], kCubeElevationRad);
    // tz0: the square arrangement, microphone 6 behind and above.
    AnalysisHarness square("tz0", 2);
    ASSERT_EQ(square.result(), 0);
    c = square.metadata()->GetConfiguration();
    EXPECT_FLOAT_EQ(c->channelAzimuth[0], 0.0f);
    EXPECT_FLOAT_EQ(c->channelAzimuth[1], pi);
    EXPECT_NEAR(c->channelDistance[1], std::sqrt(1.5f), 1e-4);
}

// The tuning must match the device name the test configures: 0 goes with tz0 and 1 with tz1.
// Angles are in degrees, whereas the published metadata is in radians. The fixed seed makes every
// run see the same noise.
std::vector<std::vector<float>> plane_wave(int tuning, double azimuth, double elevation, int blocks,
                                           uint32_t seed) {
    return simulation::simulate_plane_wave(
        simulation::white_noise(static_cast<std::size_t>(blocks) * kBlock, 0.1f, seed), tuning,
        azimuth, elevation);
}

TEST(SpacAnalysisProcessor, EightOutputsAreTheInputsInModelOrderTimesTheGain) {
    const auto channels = plane_wave(0, 60, 10, 3, 5);
    AnalysisHarness h("tz0", 8);
    ASSERT_EQ(h.result(), 0);
    // A gain of 0.5 is a power of two, so the product is exact in floating point and the samples
    // can be compared with EXPECT_EQ.
    h.processor().GetOutputControl()->SetMasterGain(0.5);
    // Indexed by input: input 0 comes out on channel 5, input 1 stays on channel 1, input 2 goes
    // to channel 4.
    const int order[8] = {5, 1, 4, 0, 7, 3, 6, 2};
    for (int block = 0; block < 3; ++block) {
        h.process(channels, block);
        for (int i = 0; i < 8; ++i)
            for (int f = 0; f < kBlock; f += 37)
                EXPECT_EQ(h.output(f, order[i]), 0.5f * channels[i][block * kBlock + f]);
    }
}

TEST(SpacAnalysisProcessor, MutedOutputStillCarriesTheMicrophonesButTheAnalysisHearsSilence) {
    const auto channels = plane_wave(1, -120, 20, 40, 6);
    AnalysisHarness h("tz1", 8);
    ASSERT_EQ(h.result(), 0);
    // Thirty blocks let the smoothed analysis settle on the source. The check that follows (-120
    // degrees is -2.0944 rad) proves there was a direction to lose before the mute.
    for (int block = 0; block < 30; ++block) h.process(channels, block);
    EXPECT_NEAR(h.metadata()->GetBlockMetadata()->azimuth[0][20], -2.0944f, 0.02f);
    h.processor().GetOutputControl()->SetMasterGain(2.0);
    // The mute is set after the gain and leaves it in force: the microphones still come out
    // doubled in the very next block.
    h.processor().GetOutputControl()->SetMasterMute(true);
    h.process(channels, 30);
    for (int c = 0; c < 8; ++c)
        for (int f = 0; f < kBlock; f += 41)
            EXPECT_EQ(h.output(f, c), 2.0f * channels[c][30 * kBlock + f]);
    // The analysis saw zero spectra: every direction falls to the front; the ratios keep their
    // smoothed value and decay only as the energies underflow.
    const SpacBlockMetadata* m = h.metadata()->GetBlockMetadata();
    // Only the directions are compared, since they drop to 0 within this one block while the
    // ratios do not.
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(m->azimuth[0][b], 0.0f) << b;
        EXPECT_EQ(m->elevation[0][b], 0.0f) << b;
    }
}

TEST(SpacAnalysisProcessor, EqualisedDeviceFiltersTheMicrophones) {
    const auto channels = plane_wave(1, 30, 0, 2, 8);
    AnalysisHarness eq("tz1AnalysisMicEq", 8);
    AnalysisHarness plain("tz1", 8);
    ASSERT_EQ(eq.result(), 0);
    ASSERT_EQ(plain.result(), 0);
    MicEqualizer* reference = nullptr;
    // The reference keeps its own filter history, so it has to see the same blocks in the same
    // order as the processor. The second block shows that this history is carried over.
    ASSERT_EQ(mic_eq_create(&reference, 8, kBlock), 0);
    std::vector<std::vector<float>> filtered(8, std::vector<float>(kBlock));
    for (int block = 0; block < 2; ++block) {
        eq.process(channels, block);
        plain.process(channels, block);
        const float* in[8];
        float* out[8];
        for (int c = 0; c < 8; ++c) {
            in[c] = channels[c].data() + block * kBlock;
            out[c] = filtered[c].data();
        }
        mic_eq_process(reference, in, out);
        for (int c = 0; c < 8; ++c)
            for (int f = 0; f < kBlock; ++f) {
                // Exact equality holds because both sides run the same filter on the same samples
                // in the same block sizes. The plain device, at its default gain, must pass its
                // input through bit for bit.
                ASSERT_EQ(eq.output(f, c), filtered[c][f]) << c << " " << f;
                ASSERT_EQ(plain.output(f, c), channels[c][block * kBlock + f]) << c << " " << f;
            }
    }
    mic_eq_free(reference);
}

TEST(SpacAnalysisProcessor, TwoOutputMetadataDescribesThePreviousBlock) {
    // Eight outputs publish each block's own analysis; two outputs the analysis of the block
    // before, in step with their audio, which the synthesis delays by one block.
    const auto channels = plane_wave(1, 100, -30, 6, 9);
    AnalysisHarness two("tz1", 2);
    AnalysisHarness eight("tz1", 8);
    ASSERT_EQ(two.result(), 0);
    ASSERT_EQ(eight.result(), 0);
    // Holds copies, so an earlier block's values remain available for comparison after later
    // process() calls.
    std::vector<SpacBlockMetadata> eightHistory;
    for (int block = 0; block < 6; ++block) {
        two.process(channels, block);
        eight.process(channels, block);
        const SpacBlockMetadata& m = *two.metadata()->GetBlockMetadata();
        for (int b = 0; b < 32; ++b) {
            if (block == 0) {
                // Nothing analysed yet: all sound from the front, fully direct.
                EXPECT_EQ(m.azimuth[0][b], 0.0f);
                EXPECT_EQ(m.elevation[0][b], 0.0f);
                EXPECT_EQ(m.ratio[0][b], 1.0f);
            } else {
                // The current eight-output block is appended only at the end of the loop body, so
                // back() is still the block before. Appending earlier would compare each block
                // with itself.
                const SpacBlockMetadata& previous = eightHistory.back();
                EXPECT_EQ(m.azimuth[0][b], previous.azimuth[0][b]) << block << " " << b;
                EXPECT_EQ(m.elevation[0][b], previous.elevation[0][b]) << block << " " << b;
                EXPECT_EQ(m.ratio[0][b], previous.ratio[0][b]) << block << " " << b;
            }
        }
        // This has to follow the comparison above. After the loop, back() is block 5, the last
        // one.
        eightHistory.push_back(*eight.metadata()->GetBlockMetadata());
    }
    // The analysis found the source (block 5 published in block 6's place: read the history).
    EXPECT_NEAR(eightHistory.back().azimuth[0][20], 100.0f * 3.1415927f / 180.0f, 0.05f);
}

TEST(SpacAnalysisProcessor, TwoOutputsCarryMicrophonesZeroAndSixOneBlockLate) {
    // Independent noise per microphone, so each output can only resemble its own microphone;
    // the per-band gains of the downmix keep the resemblance high but not exact.
    const auto channels = simulation::simulate_diffuse_field(4 * kBlock, 0.1f, 3);
    AnalysisHarness two("tz1", 2);
    ASSERT_EQ(two.result(), 0);
    // Blocks are appended without gaps, so index n is the same moment as sample n of the
    // microphone recordings: frame 10 of block 2 is 1034 in both.
    std::vector<float> out0, out1;
    for (int block = 0; block < 4; ++block) {
        two.process(channels, block);
        for (int f = 0; f < kBlock; ++f) {
            out0.push_back(two.output(f, 0));
            out1.push_back(two.output(f, 1));
        }
    }
    // Correlate the output of blocks 2-3 with microphone 0 (and 6) at a lag of one block.
    auto correlation = [&](const std::vector<float>& out, const std::vector<float>& mic, int lag) {
        double xy = 0, xx = 0, yy = 0;
        // Starting at 1024 leaves out the start-up blocks and keeps n - lag at 512 or more for a
        // lag of one block, so no read falls before the recording.
        for (int n = 2 * kBlock; n < 4 * kBlock; ++n) {
            xy += out[n] * mic[n - lag];
            xx += out[n] * out[n];
            yy += mic[n - lag] * mic[n - lag];
        }
        // The small term avoids a division by zero: a silent output gives 0 and fails the lower
        // bound instead of giving NaN.
        return xy / std::sqrt(xx * yy + 1e-30);
    };
    EXPECT_GT(correlation(out0, channels[0], kBlock), 0.9);
    EXPECT_GT(correlation(out1, channels[6], kBlock), 0.9);
    // Rules out undelayed audio, and the next check rules out microphone 6 leaking into output 0.
    // Over 1024 independent samples chance correlation is around 1/32, well inside 0.2.
    EXPECT_LT(std::fabs(correlation(out0, channels[0], 0)), 0.2);
    EXPECT_LT(std::fabs(correlation(out0, channels[6], kBlock)), 0.2);
}

}  // namespace
}  // namespace vrprocessor
