#pragma once
// The facade behind the exported interface: holds the accepted output configuration, the
// playback policy, the one stream and the internal processor, and builds the processor when a
// stream is configured. One thread at a time (see the exported header).
#include <memory>

#include "audioprocessor/control_adapters.h"
#include "audioprocessor/playback_policy.h"
#include "vekaudioprocessor/spatial_processor.h"
#include "vrprocessor/framework/base_processor.h"

namespace spatialprocessorint {

using vekaudioprocessor::SP_ERROR;

class SpatialProcessor;

class Stream final : public vekaudioprocessor::IStream {
public:
    explicit Stream(SpatialProcessor* owner) : owner_(owner) {}
    ~Stream() override;

    SP_ERROR Configure(const vekaudioprocessor::StreamConfig& config) override;
    void SetInputBuffer(float** input) override { input_ = input; }
    const vekaudioprocessor::StreamConfig& GetConfig() override { return config_; }
    bool HasInputChannelControl() override { return hasInputChannelControl_; }
    vekaudioprocessor::IChannelControl* GetInputChannelControl() override;
    bool HasPositionControl() override { return hasPositionControl_; }
    vekaudioprocessor::IPositionControl* GetPositionControl() override;
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() override { return enabled_; }

    float** input() const { return input_; }
    const vekaudioprocessor::StreamConfig& config() const { return config_; }

private:
    float** input_ = nullptr;
    bool hasPositionControl_ = false;
    bool hasInputChannelControl_ = false;
    vekaudioprocessor::StreamConfig config_;
    std::unique_ptr<InputPositionControl> positionControl_;
    std::unique_ptr<InputChannelControl> inputChannelControl_;
    SpatialProcessor* owner_;
    bool enabled_ = true;
};

class SpatialProcessor final : public virtual vekaudioprocessor::ISpatialProcessor {
public:
    SpatialProcessor();

    void Release() override;
    SP_ERROR Configure(const vekaudioprocessor::SpatialProcessorConfig& config) override;
    void Reset() override;
    const vekaudioprocessor::SpatialProcessorConfig& GetConfig() override { return config_; }
    vekaudioprocessor::IStream* CreateStream() override;
    SP_ERROR DestroyStream(vekaudioprocessor::IStream* stream) override;
    void SetOutputBuffer(float** output) override;
    SP_ERROR Process() override;
    bool HasListenerControl() override { return hasListener_; }
    vekaudioprocessor::IListenerControl* GetListenerControl() override;
    bool HasOutputChannelControl() override { return hasOutputChannels_; }
    vekaudioprocessor::IChannelControl* GetOutputChannelControl() override;
    bool HasAutomaticGainControl() override { return hasGainControl_; }
    vekaudioprocessor::IAutomaticGainControl* GetAutomaticGainControl() override;

    // Checks the stream against the policy and makes, configures and places the processor.
    SP_ERROR ConfigureStreamProcessor(const vekaudioprocessor::StreamConfig& stream);
    // The internal processor, or null.
    vrprocessor::BaseProcessor* processor() const { return processor_.get(); }
    // The current stream, or null.
    Stream* stream() const { return stream_.get(); }

private:
    ~SpatialProcessor() override;
    void DestroyProcessor();

    std::unique_ptr<Stream> stream_;
    vekaudioprocessor::SpatialProcessorConfig config_;
    bool hasListener_ = false;
    bool hasOutputChannels_ = false;
    bool hasGainControl_ = false;
    std::unique_ptr<OutputChannelControl> outputChannelControl_;
    std::unique_ptr<ListenerControl> listenerControl_;
    std::unique_ptr<AutomaticGainControl> gainControl_;
    std::unique_ptr<vrprocessor::BaseProcessor> processor_;
    // The processor accepted its last configuration and may run.
    bool processorReady_ = false;
    ProcessingPolicy policy_;
};

}  // namespace spatialprocessorint
