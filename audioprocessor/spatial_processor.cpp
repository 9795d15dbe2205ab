/*
 * Implements the facade's stream and processor objects. Configuring the output picks a policy and
 * stores the settings; configuring the stream then checks it against that policy, builds the
 * internal processor and raises the capability flags that decide which controls can be fetched.
 * Each processing call hands the stream's current input buffer to that processor. Control adapters
 * are made on request and are given the facade, not the processor, because every accepted stream
 * configuration replaces the processor.
 */
#include "audioprocessor/spatial_processor.h"

#include <new>

#include "audioprocessor/named_layouts.h"
#include "vrprocessor/framework/processor_registry.h"

namespace spatialprocessorint {

using namespace vekaudioprocessor;

namespace {

// Distance given to every input when the facade places it (the host's unit).
constexpr double kDefaultDistance = 1.0;

// Returns a processor the caller owns, or null when the registry makes none or makes one that is
// not a BaseProcessor. In the second case the object is deleted here, since nobody else holds it.
vrprocessor::BaseProcessor* make_processor(int kind) {
    vrprocessor::IProcessor* made = vrprocessor::ProcessorRegistry::Create(kind);
    if (!made) return nullptr;
    auto* base = dynamic_cast<vrprocessor::BaseProcessor*>(made);
    if (!base) delete made;
    return base;
}

}  // namespace

// --- Stream -------------------------------------------------------------------------------

Stream::~Stream() = default;

SP_ERROR Stream::Configure(const StreamConfig& config) {
    config_ = config;
    const SP_ERROR result = owner_->ConfigureStreamProcessor(config_);
    // Whatever the result, the flags follow the processor now held; they are never lowered.
    if (vrprocessor::BaseProcessor* p = owner_->processor()) {
        // A channel bed can gain the channel control, objects can gain both controls, and other
        // stream types gain neither, whatever the processor offers.
        const int type = config_.streamType;
        if ((type == STREAM_OBJECTS || type == STREAM_CHANNEL_BED) && p->HasInputControl())
            hasInputChannelControl_ = true;
        if (type == STREAM_OBJECTS && p->HasInputSpatialControl()) hasPositionControl_ = true;
    }
    return result;
}

// Each call builds a new adapter and destroys the one returned before, so a pointer from an
// earlier call is dead afterwards.
IChannelControl* Stream::GetInputChannelControl() {
    if (!hasInputChannelControl_) return nullptr;
    auto fresh = std::make_unique<InputChannelControl>(owner_);
    inputChannelControl_ = std::move(fresh);
    return inputChannelControl_.get();
}

IPositionControl* Stream::GetPositionControl() {
    if (!hasPositionControl_) return nullptr;
    auto fresh = std::make_unique<InputPositionControl>(owner_);
    positionControl_ = std::move(fresh);
    return positionControl_.get();
}

// --- SpatialProcessor ---------------------------------------------------------------------

SpatialProcessor::SpatialProcessor() = default;

SpatialProcessor::~SpatialProcessor() {
    policy_.Take();
    DestroyProcessor();
    gainControl_.reset();
    listenerControl_.reset();
    outputChannelControl_.reset();
    stream_.reset();
}

// The destructor is private, so this is how a holder ends the object. The stream and all adapters
// obtained from it die too.
void SpatialProcessor::Release() {
    delete this;
}

SP_ERROR SpatialProcessor::Configure(const SpatialProcessorConfig& config) {
    SP_ERROR result = SP_ERROR_NONE;
    std::unique_ptr<PlaybackPolicy> policy = choose_playback_policy(config, &result);
    // A refused configuration changes nothing: the policy of the stored configuration stays, so
    // a later stream is checked against the configuration it will actually run with.
    if (result != SP_ERROR_NONE) return result;
    policy_.Set(std::move(policy));
    config_ = config;
    return SP_ERROR_NONE;
}

// Clearing the ready flag with the pointer keeps Process from running a successor that has not yet
// accepted a configuration.
void SpatialProcessor::DestroyProcessor() {
    processor_.reset();
    processorReady_ = false;
}

// Drops the stream, processor, adapters and capability flags but keeps config_ and policy_, so a
// new stream can be configured without another Configure call.
void SpatialProcessor::Reset() {
    gainControl_.reset();
    listenerControl_.reset();
    outputChannelControl_.reset();
    DestroyProcessor();
    hasListener_ = hasOutputChannels_ = hasGainControl_ = false;
    stream_.reset();
}

// Holds one stream at a time: null means that one already exists or that the allocation failed.
IStream* SpatialProcessor::CreateStream() {
    if (stream_) return nullptr;
    stream_.reset(new (std::nothrow) Stream(this));
    return stream_.get();
}

SP_ERROR SpatialProcessor::DestroyStream(IStream* stream) {
    // The argument is compared and never dereferenced, so a null, foreign or already destroyed
    // pointer is refused without being read.
    if (!stream_ || stream != stream_.get()) return SP_ERROR_WRONG_STREAM;
    stream_.reset();
    // The host's input buffers may go with the stream: the processor must never read them again.
    if (processor_) processor_->SetInput(nullptr);
    return SP_ERROR_NONE;
}

void SpatialProcessor::SetOutputBuffer(float** output) {
    // The buffer goes straight to the processor and is not remembered here. Set before a stream is
    // configured it is dropped, and a replaced processor has to be given it again.
    if (processor_) processor_->SetOutput(output);
}

SP_ERROR SpatialProcessor::Process() {
    // Nothing rendered is reported as such, so the host never plays a stale output block.
    if (!processor_ || !processorReady_ || !stream_ || !stream_->input()) return SP_ERROR_PROCESSOR;
    // Fetched from the stream on each call, so a buffer the host has swapped since the last block
    // takes effect.
    processor_->SetInput(stream_->input());
    return processor_->Process() == 0 ? SP_ERROR_NONE : SP_ERROR_PROCESSOR;
}

IListenerControl* SpatialProcessor::GetListenerControl() {
    if (!hasListener_) return nullptr;
    auto fresh = std::make_unique<ListenerControl>(this);
    listenerControl_ = std::move(fresh);
    return listenerControl_.get();
}

IChannelControl* SpatialProcessor::GetOutputChannelControl() {
    if (!hasOutputChannels_) return nullptr;
    auto fresh = std::make_unique<OutputChannelControl>(this);
    outputChannelControl_ = std::move(fresh);
    return outputChannelControl_.get();
}

IAutomaticGainControl* SpatialProcessor::GetAutomaticGainControl() {
    if (!hasGainControl_) return nullptr;
    auto fresh = std::make_unique<AutomaticGainControl>(this);
    gainControl_ = std::move(fresh);
    return gainControl_.get();
}

SP_ERROR SpatialProcessor::ConfigureStreamProcessor(const StreamConfig& stream) {
    // Checked before anything is torn down: a stream the policy refuses leaves the previous
    // processor in place and still ready.
    if (SP_ERROR e = policy_.CheckStream(stream)) return e;
    const int kind = policy_.Get()->processorKind;

    vrprocessor::ProcessorConfig pc;
    pc.inputChannels = stream.channelCount;
    pc.outputChannels = config_.outputChannels;
    pc.blockSize = config_.blockSize;
    pc.sampleRate = config_.sampleRate;
    pc.formatOk = stream.sampleFormat == 1 ? 1 : 0;
    pc.reservedSet = config_.reserved == 1 ? 1 : 0;
    pc.deviceName = stream_device_name(stream);
    vrprocessor::LoudspeakerSetup::Create(pc.outputSetup, config_.outputChannels);
    if (!pc.outputSetup) vrprocessor::LoudspeakerSetup::Create(pc.outputSetup, 0);

    DestroyProcessor();
    processor_.reset(make_processor(kind));

    // Overwrites the setup's default directions before the processor receives pc. For example,
    // "seven_dot_0_nu" puts its seven outputs at 30, -30, 0, 150, -150, 90 and -90 degrees, while
    // "_vek" layouts keep the defaults.
    if (config_.outputMode == OUTPUT_LOUDSPEAKERS &&
        is_repositioned_output_layout(config_.outputLayout.Layout())) {
        for (int i = 0; i < config_.outputChannels; ++i) {
            double az = 0, el = 0;
            if (config_.outputLayout.LoudspeakerPosition(i, az, el) != SP_ERROR_NONE) break;
            pc.outputSetup->SetPosition(i, az, el);
        }
    }

    // A processor that refuses pc stays held but not ready, so Process reports an error instead of
    // running it.
    if (!processor_ || processor_->Configure(pc) != 0) return SP_ERROR_PROCESSOR;
    processorReady_ = true;

    const int type = stream.streamType;
    vrprocessor::IInputSpatialControl* spatial = processor_->GetInputSpatialControl();
    // Placement waits until Configure has succeeded. A processor without a spatial control, or a
    // stream of another type, skips it.
    if ((type == STREAM_OBJECTS || type == STREAM_CHANNEL_BED) && spatial) {
        if (type == STREAM_OBJECTS) {
            for (int ch = 0; ch < stream.channelCount; ++ch) {
                spatial->SetChannelMode(ch, vrprocessor::kChannelModeObject);
                spatial->SetPosition(ch, 0.0, 0.0, kDefaultDistance);
            }
        } else {
            for (int ch = 0; ch < stream.channelCount; ++ch)
                spatial->SetChannelMode(ch, vrprocessor::kChannelModeBedChannel);
            // "_vek" layouts and "bypass" keep the renderer's default directions by count.
            if (is_repositioned_input_layout(stream.inputLayout.Layout())) {
                for (int ch = 0; ch < stream.channelCount; ++ch) {
                    double az = 0, el = 0;
                    // Stops at the first channel without a position; that channel and the later
                    // ones keep the renderer's directions.
                    if (stream.inputLayout.LoudspeakerPosition(ch, az, el) != SP_ERROR_NONE) break;
                    spatial->SetPosition(ch, az, el, kDefaultDistance);
                }
            }
        }
    }

    // These flags are raised here and lowered by Reset alone, so one earned by an earlier stream
    // survives a reconfiguration.
    if (processor_->HasOutputControl()) hasOutputChannels_ = true;
    // Needs both the processor's support and the listener output mode; plain headphones do not
    // raise the flag even if the renderer could follow a listener.
    if (processor_->HasListenerControl() && config_.outputMode == OUTPUT_HEADPHONES_LISTENER)
        hasListener_ = true;
    if (processor_->HasAgcControl()) hasGainControl_ = true;
    return SP_ERROR_NONE;
}

}  // namespace spatialprocessorint
