// Drives the shared library only through its exported interface, as the player does.
#include <gtest/gtest.h>

#include <vector>

#include "vekaudioprocessor/spatial_processor.h"

extern "C" int registry_probe_size();
extern "C" int registry_probe_init();
extern "C" int registry_probe_can_make(int kind);

namespace vekaudioprocessor {
namespace {

constexpr int kBlock = 512;
constexpr int kChannels = 5;

SP_ERROR configure_five_loudspeakers(ISpatialProcessor* p) {
    SpatialProcessorConfig c;
    c.outputMode = OUTPUT_LOUDSPEAKERS;
    c.outputChannels = kChannels;
    c.blockSize = kBlock;
    c.sampleRate = 48000;
    c.maxInputChannels = kChannels;
    c.outputLayout.SetLayout("five_dot_0_vek");
    return p->Configure(c);
}

StreamConfig bypass_bed() {
    StreamConfig s;
    s.channelCount = kChannels;
    s.sampleFormat = 1;
    s.streamType = STREAM_CHANNEL_BED;
    s.inputLayout.SetChannelCount(kChannels);
    s.inputLayout.SetLayout("bypass");
    return s;
}

// Runs before any test initialises this library's registry.
TEST(ExportedInterface, NothingIsMadeBeforeInit) {
    ISpatialProcessor* p = CreateProcessor();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(configure_five_loudspeakers(p), SP_ERROR_NONE);
    IStream* stream = p->CreateStream();
    EXPECT_EQ(stream->Configure(bypass_bed()), SP_ERROR_PROCESSOR);
    EXPECT_FALSE(p->HasOutputChannelControl());
    p->Release();
}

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
        for (int i = 0; i < kBlock; ++i) in[ch][i] = 0.001f * i - 0.1f * ch;
        planes.push_back(in[ch].data());
    }
    std::vector<float> out(kBlock * kChannels, -9.0f);
    float* outPtr = out.data();
    for (int block = 0; block < 3; ++block) {
        stream->SetInputBuffer(planes.data());
        p->SetOutputBuffer(&outPtr);
        ASSERT_EQ(p->Process(), SP_ERROR_NONE);
    }
    for (int i = 0; i < kBlock; ++i)
        for (int ch = 0; ch < kChannels; ++ch)
            ASSERT_EQ(out[i * kChannels + ch], 0.5f * in[ch][i]) << i << "/" << ch;

    // Per-channel output settings are kept but do not change the bypass.
    output->SetChannelGain(2, 0.1);
    EXPECT_EQ(output->ChannelGain(2), 0.1);
    output->SetMasterMute(true);
    ASSERT_EQ(p->Process(), SP_ERROR_NONE);
    for (float v : out) ASSERT_EQ(v, 0.0f);

    // The bypass offers an input control but applies no per-channel gains: refused, defaults.
    ASSERT_TRUE(stream->HasInputChannelControl());
    IChannelControl* input = stream->GetInputChannelControl();
    input->SetChannelGain(0, 0.3);
    EXPECT_EQ(input->ChannelGain(0), 1.0);
    EXPECT_FALSE(stream->HasPositionControl());
    EXPECT_EQ(stream->GetPositionControl(), nullptr);

    p->Reset();
    p->Release();
}

TEST(ExportedInterface, KindsWithoutARendererAreRefused) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    ISpatialProcessor* p = CreateProcessor();
    SpatialProcessorConfig c;
    c.outputMode = OUTPUT_HEADPHONES_LISTENER;
    c.outputChannels = 2;
    c.blockSize = kBlock;
    c.sampleRate = 48000;
    ASSERT_EQ(p->Configure(c), SP_ERROR_NONE);
    StreamConfig s;
    s.streamType = STREAM_MICROPHONE_ARRAY;
    s.channelCount = 4;
    s.SetDeviceName("tovin4mic");  // kind 4: no renderer in this build
    IStream* stream = p->CreateStream();
    EXPECT_EQ(stream->Configure(s), SP_ERROR_PROCESSOR);
    EXPECT_FALSE(p->HasListenerControl());
    EXPECT_EQ(p->Process(), SP_ERROR_PROCESSOR);
    p->Release();
}

TEST(ExportedInterface, SecondLibraryKeepsItsOwnRegistry) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    EXPECT_EQ(registry_probe_size(), 0);
    EXPECT_FALSE(registry_probe_can_make(0));
    ASSERT_EQ(registry_probe_init(), 0);
    EXPECT_EQ(registry_probe_size(), 4);  // bypass, two binaural renderers, capture analysis
    EXPECT_TRUE(registry_probe_can_make(0));
}

TEST(ExportedInterface, VersionText) {
    EXPECT_STREQ(ISpatialProcessor::Version(), "VekAudioSDK-1.1.4-HEAD-2d3766f");
}

}  // namespace
}  // namespace vekaudioprocessor
