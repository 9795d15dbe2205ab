#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audioprocessor/tests/test_renderer.h"
#include "vekaudioprocessor/spatial_processor.h"
#include "vrprocessor/framework/processor_registry.h"

namespace vekaudioprocessor {
namespace {

using spatialprocessorint::testing::RendererLog;
using spatialprocessorint::testing::TestRenderer;

constexpr int kBlock = 512;

// Lets unique_ptr end the object through Release, the way a host does, instead of a plain delete.
struct ProcessorDeleter {
    void operator()(ISpatialProcessor* p) const { p->Release(); }
};
using Processor = std::unique_ptr<ISpatialProcessor, ProcessorDeleter>;

// A registry with the bypass processor and stand-ins for the renderers the tests need.
class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
        for (int kind : {1, 3, 4, 5}) TestRenderer::Register(kind, &log_);
        processor_.reset(CreateProcessor());
        ASSERT_NE(processor_, nullptr);
    }
    void TearDown() override {
        // The processor goes first, while the log its renderer was given still exists. Clearing
        // the registry then removes factories that hold the address of this fixture's log.
        processor_.reset();
        vrprocessor::ProcessorRegistry::Clear();
    }

    SP_ERROR configure(int mode, int outputs, const char* layout = "") {
        SpatialProcessorConfig c;
        c.outputMode = mode;
        c.outputChannels = outputs;
        c.blockSize = kBlock;
        c.sampleRate = 48000;
        c.maxInputChannels = 8;
        // "bypass" carries no channel count in its name, so the count is set first; the other
        // names are passed on as they are.
        if (std::string(layout) == "bypass") c.outputLayout.SetChannelCount(outputs);
        c.outputLayout.SetLayout(layout);
        return processor_->Configure(c);
    }

    SP_ERROR configure_stream(int type, int channels, const char* layout = "",
                              const char* device = "") {
        // The stream is made on first use and then reused. A test that destroys it or calls Reset
        // has to null stream_, or the next call here would use a dead pointer.
        if (!stream_) stream_ = processor_->CreateStream();
        StreamConfig s;
        s.streamType = type;
        s.channelCount = channels;
        s.SetDeviceName(device);
        if (std::string(layout) == "bypass") s.inputLayout.SetChannelCount(channels);
        s.inputLayout.SetLayout(layout);
        return stream_->Configure(s);
    }

    // Declared before processor_, so it is also destroyed after it.
    RendererLog log_;
    Processor processor_;
    // Borrowed: the processor owns the stream.
    IStream* stream_ = nullptr;
};

TEST_F(Facade, StreamLifecycle) {
    IStream* first = processor_->CreateStream();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(processor_->CreateStream(), nullptr);
    EXPECT_TRUE(first->Enabled());
    EXPECT_EQ(processor_->DestroyStream(nullptr), SP_ERROR_WRONG_STREAM);
    // Any address that is not the stream will do, because DestroyStream compares the pointer
    // without following it.
    int foreign = 0;
    EXPECT_EQ(processor_->DestroyStream(reinterpret_cast<IStream*>(&foreign)),
              SP_ERROR_WRONG_STREAM);
    EXPECT_EQ(processor_->DestroyStream(first), SP_ERROR_NONE);
    // The pointer is dead by now, but the facade holds no stream and refuses before comparing
    // anything.
    EXPECT_EQ(processor_->DestroyStream(first), SP_ERROR_WRONG_STREAM);
    EXPECT_NE(processor_->CreateStream(), nullptr);
}

TEST_F(Facade, StreamBeforeConfigureAndProcessWithoutStream) {
    // No output configuration has been accepted yet, so there is nothing the stream could run
    // with.
    EXPECT_EQ(configure_stream(STREAM_OBJECTS, 2), SP_ERROR_PROCESSOR);
    std::vector<float> out(kBlock * 2, -1.0f);
    float* outPtr = out.data();
    // Without a processor the buffer is dropped, and Process then fails at its first check.
    processor_->SetOutputBuffer(&outPtr);
    // Nothing rendered is reported, and nothing is written.
    EXPECT_EQ(processor_->Process(), SP_ERROR_PROCESSOR);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(processor_->GetConfig().blockSize, 0);
}

TEST_F(Facade, ListenerControlOnlyWithListenerOutputMode) {
    // Plain headphones have to come first. The listener flag is never lowered by a
    // reconfiguration, so in the opposite order the check for its absence would fail.
    ASSERT_EQ(configure(OUTPUT_HEADPHONES, 2), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream(STREAM_OBJECTS, 2), SP_ERROR_NONE);
    EXPECT_FALSE(processor_->HasListenerControl());
    EXPECT_EQ(processor_->GetListenerControl(), nullptr);
    EXPECT_TRUE(processor_->HasOutputChannelControl());

    ASSERT_EQ(configure(OUTPUT_HEADPHONES_LISTENER, 2), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream(STREAM_OBJECTS, 2), SP_ERROR_NONE);
    ASSERT_TRUE(processor_->HasListenerControl());
    IListenerControl* listener = processor_->GetListenerControl();
    ASSERT_NE(listener, nullptr);
    listener->SetYaw(33.0);
    listener->SetPitch(-10.0);
    listener->SetRoll(5.0);
    EXPECT_EQ(listener->Yaw(), 33.0);
    EXPECT_EQ(listener->Pitch(), -10.0);
    EXPECT_EQ(listener->Roll(), 5.0);

    // The renderer reads the orientation when it renders.
    std::vector<float> in0(kBlock, 0.0f), in1(kBlock, 0.0f), out(kBlock * 2);
    float* planes[] = {in0.data(), in1.data()};
    float* outPtr = out.data();
    stream_->SetInputBuffer(planes);
    processor_->SetOutputBuffer(&outPtr);
    ASSERT_EQ(processor_->Process(), SP_ERROR_NONE);
    // Both inputs are silent, so the 33 can only come from the yaw set above; the second sample is
    // the same value plus 1000.
    EXPECT_EQ(out[0], 33.0f);
    EXPECT_EQ(out[1], 1033.0f);
}

TEST_F(Facade, StreamSetUpPlacesTheInputs) {
    ASSERT_EQ(configure(OUTPUT_HEADPHONES, 2), SP_ERROR_NONE);

    // Objects: straight ahead at distance 1.
    ASSERT_EQ(configure_stream(STREAM_OBJECTS, 3), SP_ERROR_NONE);
    // Mode 0 marks an object and mode 1, further down, a bed channel. The log has one entry per
    // channel and describes the latest stream only.
    EXPECT_EQ(log_.modes, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(log_.distances, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(log_.azimuths, (std::vector<double>{0, 0, 0}));
    ASSERT_TRUE(stream_->HasPositionControl());
    IPositionControl* position = stream_->GetPositionControl();
    position->SetPosition(1, 45.0, 10.0, 2.0);
    double az = 0, el = 0, dist = 0;
    // Reads the values back through the same adapter, which shows that they reached the renderer
    // and were not lost on the way.
    position->Position(1, az, el, dist);
    EXPECT_EQ(az, 45.0);
    EXPECT_EQ(dist, 2.0);

    // A repositioned bed: table directions, distance stored as 0 (bed channels have none).
    ASSERT_EQ(configure_stream(STREAM_CHANNEL_BED, 6, "five_dot_1_pt"), SP_ERROR_NONE);
    EXPECT_EQ(log_.modes, std::vector<int>(6, 1));
    EXPECT_EQ(log_.azimuths, (std::vector<double>{30, 0, -30, 110, -110, 0}));
    // ConfigureStreamProcessor passes distance 1 for beds as well; the 0 is what the renderer side
    // keeps.
    EXPECT_EQ(log_.distances, std::vector<double>(6, 0.0));

    // A "_vek" bed keeps the renderer's own directions.
    ASSERT_EQ(configure_stream(STREAM_CHANNEL_BED, 5, "five_dot_0_vek"), SP_ERROR_NONE);
    EXPECT_EQ(log_.modes, std::vector<int>(5, 1));
    // The earlier bed did set positions, so 0 shows both that the count starts afresh and that
    // SetPosition was not called for this layout.
    EXPECT_EQ(log_.positionsSet, 0);
    EXPECT_TRUE(stream_->HasInputChannelControl());
}

TEST_F(Facade, LoudspeakerSetupFollowsTheOutputLayout) {
    // One output layout, its loudspeaker count and the directions the renderer should receive, in
    // output order.
    struct SetupCase {
        const char* layout;
        int outputs;
        std::vector<double> azimuths;
    };
    const SetupCase cases[] = {
        // "_vek" layouts use the default directions by count, not the table's.
        {"seven_dot_0_vek", 7, {30, 0, -30, 90, -90, 150, -150}},
        {"eight_dot_0_vek", 8, {0, -45, -90, -135, 180, 135, 90, 45}},
        {"five_dot_0_pt", 5, {30, 0, -30, 110, -110}},
        {"seven_dot_0_nu", 7, {30, -30, 0, 150, -150, 90, -90}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(configure(OUTPUT_LOUDSPEAKERS, c.outputs, c.layout), SP_ERROR_NONE) << c.layout;
        // The stream serves just to trigger the building of a processor; the setup under test
        // depends on the output configuration alone.
        ASSERT_EQ(configure_stream(STREAM_MICROPHONE_ARRAY, 8, "", "tz0"), SP_ERROR_NONE)
            << c.layout;
        // Fatal on purpose: the loop below indexes the recorded list by the expected size.
        ASSERT_EQ(log_.setupAzimuths.size(), c.azimuths.size());
        for (std::size_t i = 0; i < c.azimuths.size(); ++i)
            EXPECT_NEAR(log_.setupAzimuths[i], c.azimuths[i], 1e-4) << c.layout << " " << i;
    }

    SpatialProcessorConfig custom;
    custom.outputMode = OUTPUT_LOUDSPEAKERS;
    custom.outputChannels = 4;
    custom.blockSize = kBlock;
    custom.sampleRate = 48000;
    // The layout gets its size before positions are stored by index. It has no name, yet its
    // directions must still replace the defaults for four loudspeakers.
    custom.outputLayout.SetChannelCount(4);
    const double az[] = {40, -40, 135, -135};
    for (int i = 0; i < 4; ++i) custom.outputLayout.SetLoudspeakerPosition(i, az[i], 0);
    ASSERT_EQ(processor_->Configure(custom), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream(STREAM_MICROPHONE_ARRAY, 8, "", "tz1"), SP_ERROR_NONE);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(log_.setupAzimuths[i], az[i], 1e-4) << i;
}

TEST_F(Facade, GuidDeviceReachesTheRendererByName) {
    ASSERT_EQ(configure(OUTPUT_HEADPHONES_LISTENER, 2), SP_ERROR_NONE);
    ASSERT_EQ(
        configure_stream(STREAM_MICROPHONE_ARRAY, 4, "", "6F3D91A2-4C7B-4E85-B2D9-1A7E3C50F468"),
        SP_ERROR_NONE);
    // The renderer sees the resolved name, while GetConfig keeps the text the host supplied.
    EXPECT_EQ(log_.deviceName, "marlo");
    EXPECT_STREQ(stream_->GetConfig().GetDeviceName(), "6F3D91A2-4C7B-4E85-B2D9-1A7E3C50F468");
    // A microphone stream has no input channel control even though the renderer offers one.
    EXPECT_FALSE(stream_->HasInputChannelControl());
}

TEST_F(Facade, GainControlModes) {
    ASSERT_EQ(configure(OUTPUT_HEADPHONES_LISTENER, 2), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream(STREAM_OBJECTS, 2), SP_ERROR_NONE);
    ASSERT_TRUE(processor_->HasAutomaticGainControl());
    IAutomaticGainControl* agc = processor_->GetAutomaticGainControl();
    EXPECT_EQ(agc->Mode(), 0);
    agc->SetMode(2);
    agc->SetMode(3);  // not an 8-microphone stream: ignored
    EXPECT_EQ(agc->Mode(), 2);
    // Values outside the known modes are ignored as well, so the mode stays at the last accepted
    // value, 2.
    agc->SetMode(7);
    agc->SetMode(-1);
    EXPECT_EQ(agc->Mode(), 2);

    ASSERT_EQ(configure_stream(STREAM_MICROPHONE_ARRAY, 8, "", "tz0"), SP_ERROR_NONE);
    // Fetched again because this call builds a new adapter and destroys the old one. Mode 3 is
    // accepted now that the stream has eight microphones.
    agc = processor_->GetAutomaticGainControl();
    agc->SetMode(3);
    EXPECT_EQ(agc->Mode(), 3);
}

TEST_F(Facade, RefusedStreamRendersNothing) {
    ASSERT_EQ(configure(OUTPUT_HEADPHONES, 2), SP_ERROR_NONE);
    // A working processor is set up first, so the test also shows that the refused one does not
    // leave its predecessor running.
    ASSERT_EQ(configure_stream(STREAM_OBJECTS, 2), SP_ERROR_NONE);
    // Block 1024 passes the headphone policy but the binaural renderer refuses it.
    SpatialProcessorConfig c = processor_->GetConfig();
    c.blockSize = 1024;
    ASSERT_EQ(processor_->Configure(c), SP_ERROR_NONE);
    // The policy accepts the stream, but the renderer refuses its settings. It stays held without
    // being marked ready, and that stops Process below.
    EXPECT_EQ(configure_stream(STREAM_OBJECTS, 2), SP_ERROR_PROCESSOR);
    std::vector<float> in(1024), out(2048, -1.0f);
    float* planes[] = {in.data(), in.data()};
    float* outPtr = out.data();
    stream_->SetInputBuffer(planes);
    processor_->SetOutputBuffer(&outPtr);
    EXPECT_EQ(processor_->Process(), SP_ERROR_PROCESSOR);
    EXPECT_EQ(out[0], -1.0f);
    // The renderer was never asked for a block: the refusal came from the facade, not from a
    // failed render.
    EXPECT_EQ(log_.blocks, 0);
}

TEST_F(Facade, RefusedConfigureKeepsPolicyAndConfiguration) {
    ASSERT_EQ(configure(OUTPUT_LOUDSPEAKERS, 5, "five_dot_0_vek"), SP_ERROR_NONE);
    // Differs from the stored configuration in mode, channel count and block size, so a partial
    // update would be noticed. The block of 256 is what gets it refused.
    SpatialProcessorConfig bad;
    bad.outputMode = OUTPUT_HEADPHONES;
    bad.outputChannels = 2;
    bad.blockSize = 256;
    bad.sampleRate = 48000;
    EXPECT_EQ(processor_->Configure(bad), SP_ERROR_BLOCK_SIZE);
    EXPECT_EQ(processor_->GetConfig().outputMode, OUTPUT_LOUDSPEAKERS);
    // The stream is still checked by the loudspeaker policy the stored configuration belongs to.
    EXPECT_EQ(configure_stream(STREAM_CHANNEL_BED, 5, "bypass"), SP_ERROR_NONE);
    // Objects are accepted with headphone output in other tests; the refusal here shows that the
    // loudspeaker policy is still in force.
    EXPECT_EQ(configure_stream(STREAM_OBJECTS, 2), SP_ERROR_STREAM_TYPE);
}

TEST_F(Facade, DestroyedStreamInputIsNeverReadAgain) {
    ASSERT_EQ(configure(OUTPUT_LOUDSPEAKERS, 2, "two_dot_0_vek"), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream(STREAM_CHANNEL_BED, 2, "bypass"), SP_ERROR_NONE);
    // Allocated separately so that they can be freed in the middle of the test, as a host might
    // do.
    auto in0 = std::make_unique<float[]>(kBlock), in1 = std::make_unique<float[]>(kBlock);
    std::fill_n(in0.get(), kBlock, 0.5f);
    std::fill_n(in1.get(), kBlock, 0.25f);
    float* planes[] = {in0.get(), in1.get()};
    std::vector<float> out(kBlock * 2, -1.0f);
    float* outPtr = out.data();
    stream_->SetInputBuffer(planes);
    processor_->SetOutputBuffer(&outPtr);
    ASSERT_EQ(processor_->Process(), SP_ERROR_NONE);
    // The planes hold different constants, so 0.25 at index 1 shows that the second channel
    // follows the first within a frame.
    EXPECT_EQ(out[1], 0.25f);

    // Destroying the stream also clears the input pointer the processor kept from the last block.
    ASSERT_EQ(processor_->DestroyStream(stream_), SP_ERROR_NONE);
    stream_ = nullptr;
    in0.reset();  // the host frees its buffers with the stream (a sanitizer run would see a read)
    in1.reset();
    // The earlier block left real samples here, so the filler is restored to make a new write
    // visible.
    std::fill(out.begin(), out.end(), -1.0f);
    EXPECT_EQ(processor_->Process(), SP_ERROR_PROCESSOR);
    EXPECT_EQ(out[0], -1.0f);

    // A new stream without an input buffer renders nothing either.
    stream_ = processor_->CreateStream();
    // The processor is still configured and ready and a stream exists again; the missing input
    // buffer alone stops the call.
    EXPECT_EQ(processor_->Process(), SP_ERROR_PROCESSOR);
}

TEST_F(Facade, ResetKeepsConfigurationAndAdaptersFollowTheProcessor) {
    ASSERT_EQ(configure(OUTPUT_LOUDSPEAKERS, 2, "two_dot_0_vek"), SP_ERROR_NONE);
    ASSERT_EQ(configure_stream(STREAM_CHANNEL_BED, 2, "bypass"), SP_ERROR_NONE);
    IChannelControl* first = processor_->GetOutputChannelControl();
    IChannelControl* second = processor_->GetOutputChannelControl();
    ASSERT_NE(second, nullptr);
    (void)first;  // destroyed by the second call
    second->SetMasterGain(0.5);
    // A new stream configuration replaces the processor; the adapter talks to the new one.
    ASSERT_EQ(configure_stream(STREAM_CHANNEL_BED, 2, "bypass"), SP_ERROR_NONE);
    // The gain of 0.5 went away with the old processor, and the new one starts at 1. The adapter
    // stays valid because it reaches the processor through the facade.
    EXPECT_EQ(second->MasterGain(), 1.0);
    second->SetMasterGain(0.25);
    EXPECT_EQ(second->MasterGain(), 0.25);

    // Destroys the adapter behind second along with the stream, so neither pointer may be used
    // again.
    processor_->Reset();
    stream_ = nullptr;
    EXPECT_FALSE(processor_->HasOutputChannelControl());
    EXPECT_EQ(processor_->GetOutputChannelControl(), nullptr);
    EXPECT_EQ(processor_->GetConfig().outputChannels, 2);
    // Works without another Configure call because Reset kept both the configuration and its
    // policy.
    EXPECT_EQ(configure_stream(STREAM_CHANNEL_BED, 2, "bypass"), SP_ERROR_NONE);
    EXPECT_TRUE(processor_->HasOutputChannelControl());
}

TEST_F(Facade, VersionIsFixed) {
    // Copied into a string, so the later comparison is between texts and not between pointers.
    const std::string before = ISpatialProcessor::Version();
    EXPECT_EQ(SpatialProcessorInit(), SP_ERROR_NONE);
    EXPECT_EQ(before, "VekAudioSDK-1.1.4-HEAD-2d3766f");
    EXPECT_EQ(before, ISpatialProcessor::Version());
}

}  // namespace
}  // namespace vekaudioprocessor
