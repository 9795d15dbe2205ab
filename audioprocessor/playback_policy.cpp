/*
 * Decides whether an output configuration and an input stream are accepted and which processor
 * kind renders the stream. choose_playback_policy picks the policy for the output mode, stores the
 * configuration in it and runs CheckConfig; CheckStream comes later and leaves its choice in
 * processorKind. The loudspeaker stream check reads the stored configuration, so that must be set
 * first. ProcessingPolicy holds the current policy and forwards both checks to it. Each check
 * returns at its first failure, so reordering tests changes the code a host receives.
 */
#include "audioprocessor/playback_policy.h"

#include <cstring>
#include <initializer_list>

#include "audioprocessor/named_layouts.h"
#include "vrprocessor/framework/loudspeaker_setup.h"
#include "vrprocessor/framework/processor_kinds.h"

namespace spatialprocessorint {

using namespace vekaudioprocessor;

namespace {

// The only rate the renderers' filters are designed for.
constexpr int kSampleRate = 48000;
// At 48000 Hz a block of 512 frames lasts about 10.7 ms, and one of 1024 about 21.3 ms.
constexpr int kBlock = 512;
constexpr int kLongBlock = 1024;  // only the small-array headphone renderer takes it
constexpr int kMaxInputChannels = 32;
constexpr int kMaxLoudspeakerOutputs = 22;
constexpr int kHeadphoneOutputs = 2;
constexpr int kSphericalHarmonicChannels = 4;  // first order: W, X, Y, Z

// Microphone-array devices and the channel counts they record.
constexpr const char* kMarloGuid = "6F3D91A2-4C7B-4E85-B2D9-1A7E3C50F468";
constexpr const char* kMarlo10Guid = "D27B5E14-93A6-4F0C-8E61-5C9A2B7D03F1";
constexpr const char* kLowComplexityBinaural = "binauralprocessorlc";

// True as soon as one name matches; the comparison itself is left to DeviceNameMatches.
bool is(const StreamConfig& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s.DeviceNameMatches(n)) return true;
    return false;
}

// Layout() gives an empty string rather than null when there is no name, so reading its first
// character is valid. A layout with a count but no name is not noticed here, which is why some
// callers test ChannelCount() as well.
bool has_name(const LoudspeakerConfig& layout) {
    return layout.Layout()[0] != '\0';
}

// Checks every policy starts its stream check with.
SP_ERROR check_stream_common(const StreamConfig& s) {
    if (s.sampleFormat != 1) return SP_ERROR_STREAM_FORMAT;
    if (s.channelCount > kMaxInputChannels || s.channelCount < 0) return SP_ERROR_INPUT_CHANNELS;
    return SP_ERROR_NONE;
}

// Block size is tested before sample rate: 1024 frames at 44100 Hz without longBlockAllowed gives
// SP_ERROR_BLOCK_SIZE, and the rate is not looked at.
SP_ERROR check_config_common(const SpatialProcessorConfig& c, bool longBlockAllowed) {
    if (!(c.blockSize == kBlock || (longBlockAllowed && c.blockSize == kLongBlock)))
        return SP_ERROR_BLOCK_SIZE;
    if (c.sampleRate != kSampleRate) return SP_ERROR_SAMPLE_RATE;
    if (c.maxInputChannels > kMaxInputChannels) return SP_ERROR_INPUT_CHANNELS;
    return SP_ERROR_NONE;
}

}  // namespace

// Translates the two GUIDs, so later code has to know only the short names. Any other name comes
// from the stream itself, so do not rely on the pointer after the stream is changed or destroyed.
const char* stream_device_name(const StreamConfig& stream) {
    if (stream.DeviceNameMatches(kMarloGuid)) return "marlo";
    if (stream.DeviceNameMatches(kMarlo10Guid)) return "marlo10";
    return stream.GetDeviceName();
}

SP_ERROR check_custom_layout(const LoudspeakerConfig& layout) {
    const int count = layout.ChannelCount();
    // The arrays below have kMaxChannels entries, so the count must be bounded before the loop
    // writes to them.
    if (count < 0 || count > vrprocessor::kMaxChannels) return SP_ERROR_CHANNEL_MISMATCH;
    float az[vrprocessor::kMaxChannels];
    float el[vrprocessor::kMaxChannels];
    for (int i = 0; i < count; ++i) {
        double a = 0, e = 0;
        // Fails when the layout holds fewer positions than it counts, so the geometry check does
        // not see unfilled entries.
        if (layout.LoudspeakerPosition(i, a, e) != SP_ERROR_NONE) return SP_ERROR_CHANNEL_MISMATCH;
        az[i] = static_cast<float>(a);
        el[i] = static_cast<float>(e);
    }
    const int result = vrprocessor::check_loudspeaker_geometry(az, el, count);
    if (result == vrprocessor::kGeometryOk) return SP_ERROR_NONE;
    // Maps the geometry codes onto consecutive SP_ERROR values: 1 gives 19 (too few loudspeakers),
    // 3 gives 21 (horizontal coverage) and 7 gives 25 (too close). This works only while both
    // lists keep the same order without gaps.
    return static_cast<SP_ERROR>(SP_ERROR_TOO_FEW_LOUDSPEAKERS + result - 1);
}

// --- Headphones ---------------------------------------------------------------------------

SP_ERROR PlaybackPolicyHeadphones::CheckConfig(const SpatialProcessorConfig& c) {
    // SP_ERROR_NONE is 0, so the branch is taken only on failure and passes the code on unchanged.
    if (SP_ERROR e = check_config_common(c, true)) return e;
    if (c.outputChannels != kHeadphoneOutputs) return SP_ERROR_OUTPUT_CHANNELS;
    if (c.reserved != 0) return SP_ERROR_RESERVED;
    if (has_name(c.outputLayout)) return SP_ERROR_LAYOUT_NOT_ALLOWED;
    return SP_ERROR_NONE;
}

SP_ERROR PlaybackPolicyHeadphones::CheckStream(const StreamConfig& s) {
    if (SP_ERROR e = check_stream_common(s)) return e;
    switch (s.streamType) {
        case STREAM_OBJECTS:
        case STREAM_CHANNEL_BED:
            // A bed takes its directions from the layout, so the counts must agree: six channels
            // with a five-channel layout are refused. Objects get positions through the position
            // control and may not name a layout.
            if (s.streamType == STREAM_CHANNEL_BED &&
                s.inputLayout.ChannelCount() != s.channelCount)
                return SP_ERROR_CHANNEL_MISMATCH;
            if (s.streamType == STREAM_OBJECTS && has_name(s.inputLayout))
                return SP_ERROR_LAYOUT_NOT_ALLOWED;
            if (s.DeviceNameMatches("")) {
                processorKind = vrprocessor::kBinauralProcessor;
                return SP_ERROR_NONE;
            }
            // For beds and objects the device name selects a renderer, not a recording device.
            if (s.DeviceNameMatches(kLowComplexityBinaural)) {
                processorKind = vrprocessor::kBinauralProcessorLC;
                return SP_ERROR_NONE;
            }
            return SP_ERROR_UNKNOWN_DEVICE;
        case STREAM_MICROPHONE_ARRAY: {
            if (has_name(s.inputLayout)) return SP_ERROR_LAYOUT_NOT_ALLOWED;
            if (s.DeviceNameMatches("")) return SP_ERROR_UNKNOWN_DEVICE;
            int channels = 0;
            // The starting kind serves the three- and four-channel arrays; only "tz0" and "tz1"
            // replace it.
            int kind = vrprocessor::kSpacProcessorLC;
            if (is(s, {"tz0", "tz1"})) {
                channels = 8;
                kind = vrprocessor::kSpacProcessor;
            } else if (is(s, {"marlo", kMarloGuid, "tovin4mic"})) {
                channels = 4;
            } else if (is(s, {"marlo10", kMarlo10Guid})) {
                channels = 3;
            } else {
                return SP_ERROR_UNKNOWN_DEVICE;
            }
            // The name is matched first, so "marlo10" with four channels gives
            // SP_ERROR_INPUT_CHANNELS, not SP_ERROR_UNKNOWN_DEVICE. processorKind is written only
            // after this test, so a refused stream leaves the earlier value in place.
            if (s.channelCount != channels) return SP_ERROR_INPUT_CHANNELS;
            processorKind = kind;
            return SP_ERROR_NONE;
        }
        case STREAM_SPHERICAL_HARMONICS:
            if (has_name(s.inputLayout)) return SP_ERROR_LAYOUT_NOT_ALLOWED;
            if (s.channelCount != kSphericalHarmonicChannels) return SP_ERROR_INPUT_CHANNELS;
            processorKind = vrprocessor::kShBinauralProcessor;
            return SP_ERROR_NONE;
        default:
            return SP_ERROR_STREAM_TYPE;
    }
}

// --- Loudspeakers -------------------------------------------------------------------------

SP_ERROR PlaybackPolicyLoudspeakers::CheckConfig(const SpatialProcessorConfig& c) {
    // Passing false refuses the 1024-frame block that headphones accept.
    if (SP_ERROR e = check_config_common(c, false)) return e;
    // A negative count would reach the loudspeaker set-up; it is refused like an excessive one.
    if (c.outputChannels > kMaxLoudspeakerOutputs || c.outputChannels < 0)
        return SP_ERROR_OUTPUT_CHANNELS;
    if (c.reserved != 0) return SP_ERROR_RESERVED;
    // The largest named layout has 14 channels, so 15 to 22 outputs can be reached only with
    // "custom" or "bypass".
    if (c.outputLayout.ChannelCount() != c.outputChannels) return SP_ERROR_CHANNEL_MISMATCH;
    if (!is_allowed_loudspeaker_layout(c.outputLayout.Layout())) return SP_ERROR_LAYOUT_NOT_ALLOWED;
    // Only "custom" carries directions set by the host, so only it needs the geometry check;
    // "bypass" holds plain (0, 0) positions.
    if (std::strcmp(c.outputLayout.Layout(), "custom") == 0)
        return check_custom_layout(c.outputLayout);
    return SP_ERROR_NONE;
}

SP_ERROR PlaybackPolicyLoudspeakers::CheckStream(const StreamConfig& s) {
    if (SP_ERROR e = check_stream_common(s)) return e;
    switch (s.streamType) {
        case STREAM_CHANNEL_BED:
            if (std::strcmp(s.inputLayout.Layout(), "bypass") != 0) return SP_ERROR_UNKNOWN_LAYOUT;
            if (s.inputLayout.ChannelCount() != s.channelCount) return SP_ERROR_CHANNEL_MISMATCH;
            // Bypass needs layout, stream and output counts to be equal. A six-channel layout and
            // stream with eight outputs passes the test above and fails here. The output count
            // comes from the configuration stored by choose_playback_policy.
            if (s.channelCount != config.outputChannels) return SP_ERROR_INPUT_CHANNELS;
            processorKind = vrprocessor::kBypassProcessor;
            return SP_ERROR_NONE;
        case STREAM_MICROPHONE_ARRAY:
            // Both tests are needed, since either a count or a name alone marks a layout as
            // present.
            if (s.inputLayout.ChannelCount() > 0 || has_name(s.inputLayout))
                return SP_ERROR_LAYOUT_NOT_ALLOWED;
            if (!is(s, {"tz0", "tz1"})) return SP_ERROR_UNKNOWN_DEVICE;
            processorKind = vrprocessor::kLsSpacProcessor;
            return SP_ERROR_NONE;
        // Spherical-harmonic streams end here too; only the headphone policy accepts them.
        default:  // objects among them
            return SP_ERROR_STREAM_TYPE;
    }
}

// --- Spherical harmonics ------------------------------------------------------------------

SP_ERROR PlaybackPolicySphericalHarmonics::CheckConfig(const SpatialProcessorConfig& c) {
    if (SP_ERROR e = check_config_common(c, false)) return e;
    if (c.outputChannels != kSphericalHarmonicChannels) return SP_ERROR_OUTPUT_CHANNELS;
    if (c.reserved != 0) return SP_ERROR_RESERVED;
    if (has_name(c.outputLayout) || c.outputLayout.ChannelCount() != 0)
        return SP_ERROR_LAYOUT_NOT_ALLOWED;
    return SP_ERROR_NONE;
}

SP_ERROR PlaybackPolicySphericalHarmonics::CheckStream(const StreamConfig& s) {
    if (SP_ERROR e = check_stream_common(s)) return e;
    switch (s.streamType) {
        case STREAM_MICROPHONE_ARRAY:
            if (s.inputLayout.ChannelCount() > 0 || has_name(s.inputLayout))
                return SP_ERROR_LAYOUT_NOT_ALLOWED;
            if (!is(s, {"tz0", "tz1"})) return SP_ERROR_UNKNOWN_DEVICE;
            processorKind = vrprocessor::kLsSpacShProcessor;
            return SP_ERROR_NONE;
        case STREAM_CHANNEL_BED:
            // Unlike the loudspeaker policy, this one takes a bed with whatever layout name it
            // has, provided the counts agree: eight channels with "seven_dot_1_nu" pass.
            if (s.inputLayout.ChannelCount() != s.channelCount) return SP_ERROR_CHANNEL_MISMATCH;
            processorKind = vrprocessor::kLsShProcessor;
            return SP_ERROR_NONE;
        default:
            return SP_ERROR_STREAM_TYPE;
    }
}

// --- Choice and holder --------------------------------------------------------------------

std::unique_ptr<PlaybackPolicy> choose_playback_policy(const SpatialProcessorConfig& config,
                                                       SP_ERROR* result) {
    std::unique_ptr<PlaybackPolicy> policy;
    switch (config.outputMode) {
        case OUTPUT_LOUDSPEAKERS:
            policy = std::make_unique<PlaybackPolicyLoudspeakers>();
            break;
        case OUTPUT_SPHERICAL_HARMONICS:
            policy = std::make_unique<PlaybackPolicySphericalHarmonics>();
            break;
        // Both headphone modes, 0 and 1, and unknown values arrive here, so a policy is always
        // made.
        default:
            policy = std::make_unique<PlaybackPolicyHeadphones>();
            break;
    }
    // Stored before the check and kept even if it fails, because CheckStream may read it later.
    policy->config = config;
    *result = policy->CheckConfig(config);
    // The policy is returned for a refused configuration too, so callers must judge by *result and
    // not by the pointer.
    return policy;
}

// The holder is empty at first and again after Take(), which moves the policy out.
SP_ERROR ProcessingPolicy::CheckConfig(const SpatialProcessorConfig& config) {
    return policy_ ? policy_->CheckConfig(config) : SP_ERROR_PROCESSOR;
}

// Only the code is returned; the chosen kind is read from processorKind through Get().
SP_ERROR ProcessingPolicy::CheckStream(const StreamConfig& stream) {
    return policy_ ? policy_->CheckStream(stream) : SP_ERROR_PROCESSOR;
}

}  // namespace spatialprocessorint
