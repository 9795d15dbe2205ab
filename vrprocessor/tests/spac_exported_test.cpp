// Microphone arrays as a host drives them: only through the exported interface of
// vekaudioprocessor, a "tz0" or "tz1" stream on loudspeakers, on headphones with listener
// control and as first-order spherical harmonics, 512-frame blocks at 48 kHz, fed from the array
// simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vekaudioprocessor/spatial_processor.h"
#include "vrprocessor/testsupport/array_simulator.h"

namespace vekaudioprocessor {
namespace {

namespace simulation = vrprocessor::simulation;

constexpr int kBlock = 512;
constexpr int kMics = 8;
constexpr int kBlocks = 24;
constexpr int kSettle = 10;

class ExportedArray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
        processor_ = CreateProcessor();
        ASSERT_NE(processor_, nullptr);
    }
    void TearDown() override {
        if (processor_) processor_->Release();
    }

    SP_ERROR configure_stream(const char* device, int channels = kMics) {
        stream_ = processor_->CreateStream();
        if (!stream_) return SP_ERROR_PROCESSOR;
        StreamConfig s;
        s.streamType = STREAM_MICROPHONE_ARRAY;
        s.channelCount = channels;
        s.SetDeviceName(device);
        return stream_->Configure(s);
    }

    // Renders a plane wave of noise from the direction, handing each settled output block
    // (interleaved, kBlock frames of `outputs` channels) to `settled`.
    template <typename Settled>
    void render_blocks(int tuning, double azimuthDeg, int outputs, Settled settled) {
        const auto mics = simulation::simulate_plane_wave(
            simulation::white_noise(kBlocks * kBlock, 0.1f, 2), tuning, azimuthDeg, 0.0);
        std::vector<float> out(static_cast<std::size_t>(kBlock) * outputs);
        float* outPointer = out.data();
        for (int b = 0; b < kBlocks; ++b) {
            float* planes[kMics];
            for (int c = 0; c < kMics; ++c)
                planes[c] = const_cast<float*>(mics[c].data()) + b * kBlock;
            stream_->SetInputBuffer(planes);
            processor_->SetOutputBuffer(&outPointer);
            EXPECT_EQ(processor_->Process(), SP_ERROR_NONE);
            if (b >= kSettle) settled(out.data());
        }
    }

    // Each output channel's energy over the settled blocks.
    std::vector<double> render(int tuning, double azimuthDeg, int outputs) {
        std::vector<double> energy(outputs, 0.0);
        render_blocks(tuning, azimuthDeg, outputs, [&](const float* out) {
            for (int f = 0; f < kBlock; ++f)
                for (int c = 0; c < outputs; ++c)
                    energy[c] += out[f * outputs + c] * out[f * outputs + c];
        });
        return energy;
    }

    ISpatialProcessor* processor_ = nullptr;
    IStream* stream_ = nullptr;
};

// An array's configuration: 512-frame blocks at 48 kHz into `outputs` channels of the mode.
SpatialProcessorConfig array_config(int mode, int outputs) {
    SpatialProcessorConfig c;
    c.outputMode = mode;
    c.outputChannels = outputs;
    c.maxInputChannels = kMics;
    c.blockSize = kBlock;
    c.sampleRate = 48000;
    return c;
}

int loudest(const std::vector<double>& e) {
    return static_cast<int>(std::max_element(e.begin(), e.end()) - e.begin());
}

TEST_F(ExportedArray, LoudspeakersPlayTheArrayFromEachLoudspeakersDirection) {
    SpatialProcessorConfig c = array_config(OUTPUT_LOUDSPEAKERS, 5);
    c.outputLayout.SetLayout("five_dot_0_vek");
    ASSERT_EQ(processor_->Configure(c), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream("tz1"), SP_ERROR_NONE);
    EXPECT_FALSE(processor_->HasListenerControl());
    EXPECT_FALSE(processor_->HasAutomaticGainControl());
    ASSERT_TRUE(processor_->HasOutputChannelControl());
    const double azimuths[] = {30, -30, 0, 110, -110};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(loudest(render(1, azimuths[s], 5)), s) << azimuths[s];

    // A layout of the host's own, repositioned by the facade; the "tz0" array.
    c.outputLayout.SetChannelCount(4);
    const double custom[] = {60, -60, 150, -150};
    for (int i = 0; i < 4; ++i) c.outputLayout.SetLoudspeakerPosition(i, custom[i], 0.0);
    c.outputChannels = 4;
    ASSERT_EQ(processor_->Configure(c), SP_ERROR_NONE);
    ASSERT_EQ(processor_->DestroyStream(stream_), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream("tz0"), SP_ERROR_NONE);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(loudest(render(0, custom[s], 4)), s) << custom[s];

    // The output gain reaches the renderer (both renders after one from the same direction, so
    // the gain smoothing stands still).
    render(0, custom[0], 4);
    const double before = render(0, custom[0], 4)[0];
    processor_->GetOutputChannelControl()->SetMasterGain(0.5);
    EXPECT_NEAR(render(0, custom[0], 4)[0] / before, 0.25, 0.01);
}

TEST_F(ExportedArray, HeadphonesTurnTheArrayWithTheHead) {
    SpatialProcessorConfig c = array_config(OUTPUT_HEADPHONES_LISTENER, 2);
    ASSERT_EQ(processor_->Configure(c), SP_ERROR_NONE);
    for (const char* device : {"tz0", "tz1"}) {
        const int tuning = std::string(device) == "tz0" ? 0 : 1;
        ASSERT_EQ(configure_stream(device), SP_ERROR_NONE) << device;
        ASSERT_TRUE(processor_->HasListenerControl());
        ASSERT_TRUE(processor_->HasAutomaticGainControl());
        processor_->GetAutomaticGainControl()->SetMode(1);
        // The source on the left: the left ear louder; facing it, both alike.
        const std::vector<double> aside = render(tuning, 90.0, 2);
        EXPECT_GT(aside[0], 3.0 * aside[1]) << device;
        processor_->GetListenerControl()->SetYaw(90.0);
        const std::vector<double> facing = render(tuning, 90.0, 2);
        EXPECT_NEAR(facing[0] / facing[1], 1.0, 0.6) << device;
        processor_->GetListenerControl()->SetYaw(0.0);
        ASSERT_EQ(processor_->DestroyStream(stream_), SP_ERROR_NONE);
    }
}

TEST_F(ExportedArray, SphericalHarmonicsShowTheArraysDirection) {
    SpatialProcessorConfig c = array_config(OUTPUT_SPHERICAL_HARMONICS, 4);
    ASSERT_EQ(processor_->Configure(c), SP_ERROR_NONE);
    for (const char* device : {"tz0", "tz1"}) {
        const int tuning = std::string(device) == "tz0" ? 0 : 1;
        ASSERT_EQ(configure_stream(device), SP_ERROR_NONE) << device;
        EXPECT_FALSE(processor_->HasListenerControl());
        ASSERT_TRUE(processor_->HasOutputChannelControl());
        // W, Y, Z, X: the source's horizontal direction is atan2(<WY>, <WX>).
        double wy = 0.0, wx = 0.0;
        render_blocks(tuning, -120.0, 4, [&](const float* out) {
            for (int f = 0; f < kBlock; ++f) {
                wy += out[f * 4] * out[f * 4 + 1];
                wx += out[f * 4] * out[f * 4 + 3];
            }
        });
        EXPECT_NEAR(std::atan2(wy, wx) * 180.0 / M_PI, -120.0, 20.0) << device;
        ASSERT_EQ(processor_->DestroyStream(stream_), SP_ERROR_NONE);
    }
}

TEST_F(ExportedArray, StreamWithoutDeviceIsRefused) {
    SpatialProcessorConfig c;
    c.outputMode = OUTPUT_LOUDSPEAKERS;
    c.outputChannels = 5;
    c.blockSize = kBlock;
    c.sampleRate = 48000;
    c.outputLayout.SetLayout("five_dot_0_vek");
    ASSERT_EQ(processor_->Configure(c), SP_ERROR_NONE);
    // The player's path names no device: refused, nothing renders.
    EXPECT_EQ(configure_stream(""), SP_ERROR_UNKNOWN_DEVICE);
    float* outPointer = nullptr;
    processor_->SetOutputBuffer(&outPointer);
    EXPECT_EQ(processor_->Process(), SP_ERROR_PROCESSOR);
}

}  // namespace
}  // namespace vekaudioprocessor
