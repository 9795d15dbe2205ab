#pragma once
// Direction metadata of the spatial-capture streams: the per-stream configuration and the
// per-block directions. Plain values with deep copies; every holder owns its copy.
// Angles in radians, azimuth positive to the left; ratios 0..1.
#include <cstdint>
#include <vector>

namespace vrprocessor {

struct SpacMetadataConfig {
    SpacMetadataConfig() = default;
    // Sizes the three per-band vectors to bandCount and the three per-channel vectors to
    // transportChannels, all zero. Note the order: bands, time slots, channels. Negative counts
    // size nothing.
    SpacMetadataConfig(int bandCount, int timeSlots, int transportChannels);

    int32_t bandCount = 0;
    int32_t transportChannels = 0;
    int32_t timeSlots = 0;
    std::vector<float> bandFrequency;     // Hz, bandCount entries
    std::vector<float> diffuseGain;       // bandCount entries
    std::vector<float> directGain;        // bandCount entries
    std::vector<float> channelAzimuth;    // radians, transportChannels entries
    std::vector<float> channelElevation;  // radians, transportChannels entries
    std::vector<float> channelDistance;   // microphone-array units, transportChannels entries
};

struct SpacBlockMetadata {
    SpacBlockMetadata() = default;
    // Sizes the three matrices to timeSlots rows of bandCount zeros.
    SpacBlockMetadata(int bandCount, int timeSlots);

    int32_t bandCount = 0;
    int32_t timeSlots = 0;
    std::vector<std::vector<float>> azimuth;    // [time slot][band], radians
    std::vector<std::vector<float>> elevation;  // [time slot][band], radians
    std::vector<std::vector<float>> ratio;      // [time slot][band], 0..1
};

}  // namespace vrprocessor
