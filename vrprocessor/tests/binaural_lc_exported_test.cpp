// The low-complexity binaural renderer as the player can reach it: the exported interface with
// the stream device name "binauralprocessorlc", a 7.1 bed on headphones, 512-frame blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vekaudioprocessor/spatial_processor.h"

namespace vekaudioprocessor {
namespace {

constexpr int kBlock = 512;
constexpr int kBed = 8;

SpatialProcessorConfig headphones(int blockSize) {
    SpatialProcessorConfig c;
    c.outputMode = OUTPUT_HEADPHONES_LISTENER;
    c.outputChannels = 2;
    c.maxInputChannels = kBed;
    c.blockSize = blockSize;
    c.sampleRate = 48000;
    return c;
}

StreamConfig low_complexity_bed() {
    StreamConfig s;
    s.channelCount = kBed;
    s.streamType = STREAM_CHANNEL_BED;
    s.inputLayout.SetLayout("seven_dot_1_pt");
    s.SetDeviceName("binauralprocessorlc");
    return s;
}

TEST(ExportedBinauralLC, SevenOneBedRendersAndTurnsWithTheHead) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    ISpatialProcessor* p = CreateProcessor();
    ASSERT_EQ(p->Configure(headphones(kBlock)), SP_ERROR_NONE);
    IStream* stream = p->CreateStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Configure(low_complexity_bed()), SP_ERROR_NONE);
    // Kind 2 has listener control but no gain control.
    EXPECT_TRUE(p->HasListenerControl());
    EXPECT_FALSE(p->HasAutomaticGainControl());

    std::vector<std::vector<float>> planes(kBed, std::vector<float>(kBlock));
    std::vector<float*> pointers;
    for (auto& plane : planes) pointers.push_back(plane.data());
    std::vector<float> out(2 * kBlock);
    float* outPointer = out.data();
    uint32_t seed = 5;
    // Only the front-left channel sounds: first heard on the left, then, with the head turned
    // 90 degrees to the left, on the right.
    auto render = [&](int blocks, double* left, double* right) {
        *left = *right = 0.0;
        for (int b = 0; b < blocks; ++b) {
            for (float& v : planes[0]) {
                seed = seed * 1664525u + 1013904223u;
                v = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            }
            stream->SetInputBuffer(pointers.data());
            p->SetOutputBuffer(&outPointer);
            EXPECT_EQ(p->Process(), SP_ERROR_NONE);
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_TRUE(std::isfinite(out[2 * i]) && std::isfinite(out[2 * i + 1]));
                if (b < 4) continue;  // the filters and filterbank settle
                *left += out[2 * i] * out[2 * i];
                *right += out[2 * i + 1] * out[2 * i + 1];
            }
        }
    };
    double left = 0, right = 0;
    render(24, &left, &right);
    EXPECT_GT(left, 1e-3);
    EXPECT_GT(left, 1.5 * right);
    p->GetListenerControl()->SetYaw(90.0);
    render(24, &left, &right);
    EXPECT_GT(right, 1.5 * left);
    p->Release();
}

TEST(ExportedBinauralLC, BlockOf1024PassesThePolicyAndIsRefusedByTheRenderer) {
    ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    ISpatialProcessor* p = CreateProcessor();
    ASSERT_EQ(p->Configure(headphones(1024)), SP_ERROR_NONE);
    IStream* stream = p->CreateStream();
    EXPECT_EQ(stream->Configure(low_complexity_bed()), SP_ERROR_PROCESSOR);
    EXPECT_EQ(p->Process(), SP_ERROR_PROCESSOR);
    p->Release();
}

}  // namespace
}  // namespace vekaudioprocessor
