// Drives the shared library only through its exported interface, as the player does.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vekaudioprocessor/spatial_processor.h"

// Entry points of a second library with a registry of its own; SecondLibraryKeepsItsOwnRegistry
// uses them to show that filling one registry leaves the other empty.
extern "C" int registry_probe_size();
extern "C" int registry_probe_init();
extern "C" int registry_probe_can_make(int kind);

namespace vekaudioprocessor {
namespace {

constexpr int kBlock = 512;
constexpr int kChannels = 5;

// A processor configuration for an output mode with its channel count, blocks of kBlock at 48 kHz.
SpatialProcessorConfig processor_config(SpatialOutputMode mode, int outputs) {
    // Fields not set here, such as the layout and the input limit, keep the defaults of
    // SpatialProcessorConfig.
    SpatialProcessorConfig c;
    c.outputMode = mode;
    c.outputChannels = outputs;
    c.blockSize = kBlock;
    c.sampleRate = 48000;
    return c;
}

SP_ERROR configure_five_loudspeakers(ISpatialProcessor* p) {
    SpatialProcessorConfig c = processor_config(OUTPUT_LOUDSPEAKERS, kChannels);
    c.maxInputChannels = kChannels;
    c.outputLayout.SetLayout("five_dot_0_vek");
    return p->Configure(c);
}

StreamConfig bypass_bed() {
    StreamConfig s;
    s.channelCount = kChannels;
    s.sampleFormat = 1;
    s.streamType = STREAM_CHANNEL_BED;
    // The name "bypass" states no channel count, so the layout is told the count before it gets
    // the name.
    s.inputLayout.SetChannelCount(kChannels);
    s.inputLayout.SetLayout("bypass");
    return s;
}

// Runs before any test initialises this library's registry.
TEST(ExportedInterface, NothingIsMadeBeforeInit) {
    ISpatialProcessor* p = CreateProcessor();
    ASSERT_NE(p, nullptr);
    // Succeeds with an empty registry because Configure just chooses a policy; the missing
    // processor shows up when the stream is configured.
    ASSERT_EQ(configure_five_loudspeakers(p), SP_ERROR_NONE);
    IStream* stream = p->CreateStream();
    EXPECT_EQ(stream->Configure(bypass_bed()), SP_ERROR_PROCESSOR);
    // The stream's setup returned before it reached the lines that raise the capability flags.
    EXPECT_FALSE(p->HasOutputChannelControl());
    p->Release();
}

// Walks through a host session from initialisation to release and checks the bypass sample by
// sample, so a change in call order, interleaving or gain shows here.
TEST(ExportedInterface, HostCallOrderWithBypassBed) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    ISpatialProcessor* p = CreateProcessor();
    ASSERT_EQ(configure_five_loudspeakers(p), SP_ERROR_NONE);
    IStream* stream = p->CreateStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Configure(bypass_bed()), SP_ERROR_NONE);
    EXPECT_FALSE(p->HasListenerControl());
    EXPECT_FALSE(p->HasAutomaticGainControl());
    ASSERT_TRUE(p->HasOutputChannelControl());
    IChannelControl* output = p->GetOutputChannelControl();
    output->SetMasterGain(0.5);
    output->SetMasterMute(false);
    EXPECT_EQ(output->MasterGain(), 0.5);

    std::vector<std::vector<float>> in(kChannels, std::vector<float>(kBlock));
    std::vector<float*> planes;
    for (int ch = 0; ch < kChannels; ++ch) {
        // Gives every channel its own offset, so swapped channels are caught. Sample 100 of
        // channel 2 is 0.1 - 0.2 = -0.1, which at gain 0.5 must appear as -0.05 in out[502].
        for (int i = 0; i < kBlock; ++i) in[ch][i] = 0.001f * i - 0.1f * ch;
        planes.push_back(in[ch].data());
    }
    // The filler -9 lies far outside the expected range, so a sample that was never written fails
    // the comparison.
    std::vector<float> out(kBlock * kChannels, -9.0f);
    // The output is passed as an array of planes with one entry, since all channels are
    // interleaved in a single buffer.
    float* outPtr = out.data();
    for (int block = 0; block < 3; ++block) {
        stream->SetInputBuffer(planes.data());
        p->SetOutputBuffer(&outPtr);
        ASSERT_EQ(p->Process(), SP_ERROR_NONE);
    }
    // Exact equality is possible because multiplying a float of this size by 0.5 loses no bits.
    for (int i = 0; i < kBlock; ++i)
        for (int ch = 0; ch < kChannels; ++ch)
            ASSERT_EQ(out[i * kChannels + ch], 0.5f * in[ch][i]) << i << "/" << ch;

    // Per-channel output settings are kept but do not change the bypass.
    output->SetChannelGain(2, 0.1);
    EXPECT_EQ(output->ChannelGain(2), 0.1);
    output->SetMasterMute(true);
    // No buffers are set again: the processor still holds the output and the stream still holds
    // the input. The block is nonzero beforehand, so zeros prove that the mute wrote them.
    ASSERT_EQ(p->Process(), SP_ERROR_NONE);
    for (float v : out) ASSERT_EQ(v, 0.0f);

    // The bypass offers an input control but applies no per-channel gains: refused, defaults.
    ASSERT_TRUE(stream->HasInputChannelControl());
    IChannelControl* input = stream->GetInputChannelControl();
    input->SetChannelGain(0, 0.3);
    EXPECT_EQ(input->ChannelGain(0), 1.0);
    // Position control is granted to object streams alone, so a bed gets null here.
    EXPECT_FALSE(stream->HasPositionControl());
    EXPECT_EQ(stream->GetPositionControl(), nullptr);

    // Reset destroys the stream and the adapters, so stream, output and input must not be used
    // after this.
    p->Reset();
    p->Release();
}

// Runs `blocks` blocks of `channels` planes of a slow ramp per channel; returns the energy of
// the last block's interleaved output.
double render_ramps(ISpatialProcessor* p, IStream* stream, int channels, int outputs, int blocks) {
    std::vector<std::vector<float>> in(channels, std::vector<float>(kBlock));
    std::vector<float*> planes;
    for (int ch = 0; ch < channels; ++ch) {
        // Channel ch swings ch + 1 times as fast as channel 0: about 126 samples per period for
        // the first channel and about 25 for the fifth.
        for (int i = 0; i < kBlock; ++i) in[ch][i] = 0.3f * std::sin(0.05f * i * (ch + 1));
        planes.push_back(in[ch].data());
    }
    std::vector<float> out(static_cast<size_t>(kBlock * outputs));
    float* outPtr = out.data();
    double energy = 0.0;
    for (int b = 0; b < blocks; ++b) {
        stream->SetInputBuffer(planes.data());
        p->SetOutputBuffer(&outPtr);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_EQ(p->Process(), SP_ERROR_NONE);
        // Starting over for each block means that silence in the earlier blocks does not matter;
        // the last one alone decides.
        energy = 0.0;
        for (float v : out) energy += static_cast<double>(v) * v;
    }
    return energy;
}

// Five bed channels go in and four come out, the channel count of first-order spherical harmonics:
// (1 + 1) squared.
TEST(ExportedInterface, ChannelBedRendersToSphericalHarmonics) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    ISpatialProcessor* p = CreateProcessor();
    ASSERT_EQ(p->Configure(processor_config(OUTPUT_SPHERICAL_HARMONICS, 4)), SP_ERROR_NONE);
    StreamConfig s;
    s.streamType = STREAM_CHANNEL_BED;
    s.channelCount = kChannels;
    s.inputLayout.SetChannelCount(kChannels);
    s.inputLayout.SetLayout("five_dot_0_vek");
    IStream* stream = p->CreateStream();
    ASSERT_EQ(stream->Configure(s), SP_ERROR_NONE);
    EXPECT_TRUE(p->HasOutputChannelControl());
    EXPECT_FALSE(p->HasListenerControl());
    EXPECT_GT(render_ramps(p, stream, kChannels, 4, 3), 0.0);
    p->Release();
}

TEST(ExportedInterface, SphericalHarmonicsRenderToHeadphonesWithTheListener) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    ISpatialProcessor* p = CreateProcessor();
    ASSERT_EQ(p->Configure(processor_config(OUTPUT_HEADPHONES_LISTENER, 2)), SP_ERROR_NONE);
    StreamConfig s;
    s.streamType = STREAM_SPHERICAL_HARMONICS;
    s.channelCount = 4;
    IStream* stream = p->CreateStream();
    ASSERT_EQ(stream->Configure(s), SP_ERROR_NONE);
    ASSERT_TRUE(p->HasListenerControl());
    // The yaw is set before the first block. The check asks for sound, not for a particular
    // rotation.
    p->GetListenerControl()->SetYaw(30.0);
    EXPECT_GT(render_ramps(p, stream, 4, 2, 3), 0.0);
    p->Release();
}

TEST(ExportedInterface, SmallMicrophoneArraysRenderToHeadphones) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    // Device names must match to the letter: a capital M or a trailing space is refused, while the
    // GUID is accepted as another spelling of a known device.
    struct Case {
        const char* device;
        int channels;
        SP_ERROR configured;
    } cases[] = {{"tovin4mic", 4, SP_ERROR_NONE},
                 {"marlo10", 3, SP_ERROR_NONE},
                 {"6F3D91A2-4C7B-4E85-B2D9-1A7E3C50F468", 4, SP_ERROR_NONE},  // "marlo"
                 {"Marlo10", 3, SP_ERROR_UNKNOWN_DEVICE},
                 {"marlo10 ", 3, SP_ERROR_UNKNOWN_DEVICE}};
    for (const Case& k : cases) {
        // Each case needs a processor of its own. Capability flags outlast a reconfiguration, so
        // on a shared one an earlier device could make HasListenerControl pass for a later one.
        ISpatialProcessor* p = CreateProcessor();
        ASSERT_EQ(p->Configure(processor_config(OUTPUT_HEADPHONES_LISTENER, 2)), SP_ERROR_NONE);
        StreamConfig s;
        s.streamType = STREAM_MICROPHONE_ARRAY;
        s.channelCount = k.channels;
        s.SetDeviceName(k.device);
        IStream* stream = p->CreateStream();
        EXPECT_EQ(stream->Configure(s), k.configured) << k.device;
        // Refused devices have no ready processor to render with. The accepted ones run 12 blocks,
        // 6144 samples or 128 ms at 48 kHz, and are judged on the last.
        if (k.configured == SP_ERROR_NONE) {
            EXPECT_TRUE(p->HasListenerControl()) << k.device;
            // The low-complexity engine is silent while its look-ahead fills.
            EXPECT_GT(render_ramps(p, stream, k.channels, 2, 12), 0.0) << k.device;
        }
        p->Release();
    }
}

TEST(ExportedInterface, SecondLibraryKeepsItsOwnRegistry) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    // The library's own registry was filled just above, so a size of 0 shows that the two do not
    // share state.
    EXPECT_EQ(registry_probe_size(), 0);
    EXPECT_FALSE(registry_probe_can_make(0));
    ASSERT_EQ(registry_probe_init(), 0);
    EXPECT_EQ(registry_probe_size(), 14);  // as many as the library itself registers
    EXPECT_TRUE(registry_probe_can_make(0));
}

// Pins the exact text, which facade_test.cpp repeats; a new version string has to be changed in
// both places.
TEST(ExportedInterface, VersionText) {
    EXPECT_STREQ(ISpatialProcessor::Version(), "VekAudioSDK-1.1.4-HEAD-2d3766f");
}

}  // namespace
}  // namespace vekaudioprocessor
