#pragma once
// Playback policies: for one output mode, which output configurations and input streams the
// library accepts, and which processor kind renders an accepted stream. The checks run in a fixed
// order and the first failing one decides the code the host sees.
#include <memory>

#include "vekaudioprocessor/spatial_processor.h"

namespace spatialprocessorint {

using vekaudioprocessor::SP_ERROR;
using vekaudioprocessor::SpatialProcessorConfig;
using vekaudioprocessor::StreamConfig;

class PlaybackPolicy {
public:
    virtual ~PlaybackPolicy() = default;
    virtual SP_ERROR CheckConfig(const SpatialProcessorConfig& config) = 0;
    // On success sets processorKind; the configurations are never modified.
    virtual SP_ERROR CheckStream(const StreamConfig& stream) = 0;

    int processorKind = -1;         // valid after a successful CheckStream
    SpatialProcessorConfig config;  // the configuration given to the last Configure
};

class PlaybackPolicyHeadphones final : public PlaybackPolicy {
public:
    SP_ERROR CheckConfig(const SpatialProcessorConfig& config) override;
    SP_ERROR CheckStream(const StreamConfig& stream) override;
};

class PlaybackPolicyLoudspeakers final : public PlaybackPolicy {
public:
    SP_ERROR CheckConfig(const SpatialProcessorConfig& config) override;
    SP_ERROR CheckStream(const StreamConfig& stream) override;
};

class PlaybackPolicySphericalHarmonics final : public PlaybackPolicy {
public:
    SP_ERROR CheckConfig(const SpatialProcessorConfig& config) override;
    SP_ERROR CheckStream(const StreamConfig& stream) override;
};

// The policy for config.outputMode (2 loudspeakers, 3 spherical harmonics, anything else
// headphones), remembering `config`; *result receives its CheckConfig.
std::unique_ptr<PlaybackPolicy> choose_playback_policy(const SpatialProcessorConfig& config,
                                                       SP_ERROR* result);

// The facade's holder of the current policy; none at first.
class ProcessingPolicy {
public:
    // SP_ERROR_PROCESSOR while no policy is held.
    SP_ERROR CheckConfig(const SpatialProcessorConfig& config);
    SP_ERROR CheckStream(const StreamConfig& stream);

    void Set(std::unique_ptr<PlaybackPolicy> policy) { policy_ = std::move(policy); }
    std::unique_ptr<PlaybackPolicy> Take() { return std::move(policy_); }
    const PlaybackPolicy* Get() const { return policy_.get(); }

private:
    std::unique_ptr<PlaybackPolicy> policy_;
};

// Checks a custom output layout's geometry: SP_ERROR_NONE, or SP_ERROR_TOO_FEW_LOUDSPEAKERS ..
// SP_ERROR_LOUDSPEAKERS_TOO_CLOSE; SP_ERROR_CHANNEL_MISMATCH when the layout holds fewer
// positions than its count.
SP_ERROR check_custom_layout(const vekaudioprocessor::LoudspeakerConfig& layout);

// The device name the processors know: the GUID forms of the small arrays become their names.
const char* stream_device_name(const StreamConfig& stream);

}  // namespace spatialprocessorint
