// The binaural processor as the player drives it: only through the exported interface of
// vekaudioprocessor, a 7.1 bed on headphones with listener control, 512-frame blocks at 48 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vekaudioprocessor/spatial_processor.h"

namespace vekaudioprocessor {
namespace {

constexpr int kBlock = 512;
constexpr int kBed = 8;

SpatialProcessorConfig headphones(int blockSize = kBlock, int rate = 48000) {
    SpatialProcessorConfig c;
    c.outputMode = OUTPUT_HEADPHONES_LISTENER;
    c.outputChannels = 2;
    c.maxInputChannels = kBed;
    c.blockSize = blockSize;
    c.sampleRate = rate;
    return c;
}

StreamConfig bed_7_1() {
    StreamConfig s;
    s.channelCount = kBed;
    s.streamType = STREAM_CHANNEL_BED;
    s.inputLayout.SetLayout("seven_dot_1_pt");
    return s;
}

class ExportedBinaural : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
        processor_ = CreateProcessor();
        ASSERT_NE(processor_, nullptr);
        planes_.assign(kBed, std::vector<float>(kBlock));
        for (auto& p : planes_) pointers_.push_back(p.data());
        out_.assign(2 * kBlock, 0.0f);
        outPointer_ = out_.data();
    }
    void TearDown() override {
        if (processor_) processor_->Release();
    }

    // Renders `blocks` blocks of noise (a different level per channel); returns the peak of the
    // output over them.
    double render(IStream* stream, int blocks) {
        double peak = 0.0;
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < kBed; ++c)
                for (float& s : planes_[c]) {
                    seed_ = seed_ * 1664525u + 1013904223u;
                    s = (0.3f / (1 + c)) * (static_cast<float>(seed_ >> 8) / 8388608.0f - 1.0f);
                }
            stream->SetInputBuffer(pointers_.data());
            processor_->SetOutputBuffer(&outPointer_);
            EXPECT_EQ(processor_->Process(), SP_ERROR_NONE);
            for (float v : out_) {
                EXPECT_TRUE(std::isfinite(v));
                peak = std::max(peak, static_cast<double>(std::fabs(v)));
            }
        }
        return peak;
    }

    ISpatialProcessor* processor_ = nullptr;
    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
    std::vector<float> out_;
    float* outPointer_ = nullptr;
    uint32_t seed_ = 1;
};

TEST_F(ExportedBinaural, BedRendersTurnsWithTheHeadAndFadesOutAfterMute) {
    ASSERT_EQ(processor_->Configure(headphones()), SP_ERROR_NONE);
    IStream* stream = processor_->CreateStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Configure(bed_7_1()), SP_ERROR_NONE);
    ASSERT_TRUE(processor_->HasListenerControl());
    ASSERT_TRUE(processor_->HasAutomaticGainControl());
    processor_->GetAutomaticGainControl()->SetMode(1);  // as the player sets it
    IListenerControl* listener = processor_->GetListenerControl();

    EXPECT_GT(render(stream, 12), 1e-3);
    double left = 0, right = 0;
    for (int i = 0; i < kBlock; ++i) {
        left += out_[2 * i] * out_[2 * i];
        right += out_[2 * i + 1] * out_[2 * i + 1];
    }
    EXPECT_GT(left, 0.0);
    EXPECT_GT(right, 0.0);
    listener->SetYaw(120.0);
    listener->SetPitch(-20.0);
    EXPECT_GT(render(stream, 4), 1e-3);

    // One block of synthesis overlap, (4096 - 512) / 512 = 7 blocks of loudspeaker tail and one
    // block of ear-filter tail; after that the output is silent.
    processor_->GetOutputChannelControl()->SetMasterMute(true);
    constexpr int kTailBlocks = 1 + 7 + 1;
    render(stream, kTailBlocks);
    const double after = render(stream, 3);
    EXPECT_LT(20.0 * std::log10(after + 1e-30), -90.0);
}

struct RefusalCase {
    const char* what;
    SpatialProcessorConfig config;
    SP_ERROR configureResult;
    const char* device;
    SP_ERROR streamResult;
};

TEST_F(ExportedBinaural, RefusedBlockSizesAndConfigurations) {
    const RefusalCase cases[] = {
        {"block 1024 passes the policy, the renderer refuses it", headphones(1024), SP_ERROR_NONE,
         "", SP_ERROR_PROCESSOR},
        {"block 256", headphones(256), SP_ERROR_BLOCK_SIZE, "", SP_ERROR_NONE},
        {"44.1 kHz", headphones(kBlock, 44100), SP_ERROR_SAMPLE_RATE, "", SP_ERROR_NONE},
        {"a microphone device on a bed", headphones(), SP_ERROR_NONE, "tz0",
         SP_ERROR_UNKNOWN_DEVICE},
    };
    for (const auto& c : cases) {
        ISpatialProcessor* p = CreateProcessor();
        ASSERT_EQ(p->Configure(c.config), c.configureResult) << c.what;
        if (c.configureResult == SP_ERROR_NONE) {
            IStream* stream = p->CreateStream();
            StreamConfig s = bed_7_1();
            s.SetDeviceName(c.device);
            EXPECT_EQ(stream->Configure(s), c.streamResult) << c.what;
            EXPECT_EQ(p->Process(), SP_ERROR_PROCESSOR) << c.what;  // nothing to render
        }
        p->Release();
    }
}

// A gain-control mode change restarts the loudness tracking at a fast gain of 0.0078: the sound
// that starts with a switch from mode 1 (limiter only) to mode 2 (tracking) comes out 42 dB below
// the same sound without the switch for the two blocks the estimators wait, then fades in.
// (Starting the sound with the switch keeps the tails of earlier blocks out of the measurement.)
TEST_F(ExportedBinaural, ModeChangeDipsTheOutputAndFadesItBackIn) {
    constexpr int kSilent = 20, kBlocks = kSilent + 200;
    std::vector<std::vector<double>> levels(2);
    for (int run = 0; run < 2; ++run) {
        ISpatialProcessor* p = CreateProcessor();
        ASSERT_EQ(p->Configure(headphones()), SP_ERROR_NONE);
        IStream* stream = p->CreateStream();
        ASSERT_EQ(stream->Configure(bed_7_1()), SP_ERROR_NONE);
        IAutomaticGainControl* agc = p->GetAutomaticGainControl();
        ASSERT_NE(agc, nullptr);
        agc->SetMode(1);
        p->SetOutputBuffer(&outPointer_);
        uint32_t seed = 11;
        for (int b = 0; b < kBlocks; ++b) {
            if (run == 1 && b == kSilent) agc->SetMode(2);
            for (int c = 0; c < kBed; ++c)
                for (float& s : planes_[c]) {
                    seed = seed * 1664525u + 1013904223u;
                    const float u = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
                    s = b < kSilent ? 0.0f : 0.05f * u;  // -30 dBFS RMS
                }
            stream->SetInputBuffer(pointers_.data());
            ASSERT_EQ(p->Process(), SP_ERROR_NONE);
            double e = 0.0;
            for (float v : out_) e += double(v) * v;
            levels[run].push_back(10.0 * std::log10(e + 1e-30));
        }
        p->Release();
    }
    auto change = [&](int b) { return levels[1][b] - levels[0][b]; };
    EXPECT_NEAR(change(kSilent), 20.0 * std::log10(0.0078), 0.5);
    EXPECT_NEAR(change(kSilent + 1), 20.0 * std::log10(0.0078), 0.5);
    EXPECT_GT(change(kSilent + 3), change(kSilent + 1) + 6.0);  // fading in
    for (int b = kSilent + 94; b < kBlocks; ++b) EXPECT_GT(change(b), -3.0) << b;
}

}  // namespace
}  // namespace vekaudioprocessor
