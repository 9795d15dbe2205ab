/*
 * Builds zero-filled metadata containers of a given shape, so that code filling them can index by
 * band, channel or time slot at once.
 */
#include "vrprocessor/framework/spac_metadata.h"

#include <algorithm>

namespace vrprocessor {

SpacMetadataConfig::SpacMetadataConfig(int bands, int slots, int channels)
    : bandCount(bands), transportChannels(channels), timeSlots(slots) {
    // Clamped before the cast, since a negative int would become a huge size_t; the count fields
    // still keep the number given.
    const auto b = static_cast<std::size_t>(std::max(bands, 0));
    const auto c = static_cast<std::size_t>(std::max(channels, 0));
    bandFrequency.assign(b, 0.0f);
    diffuseGain.assign(b, 0.0f);
    directGain.assign(b, 0.0f);
    channelAzimuth.assign(c, 0.0f);
    channelElevation.assign(c, 0.0f);
    channelDistance.assign(c, 0.0f);
}

SpacBlockMetadata::SpacBlockMetadata(int bands, int slots) : bandCount(bands), timeSlots(slots) {
    // Each slot receives its own copy of this row: 4 slots and 5 bands give three 4 x 5 matrices.
    const std::vector<float> row(static_cast<std::size_t>(std::max(bands, 0)), 0.0f);
    const auto s = static_cast<std::size_t>(std::max(slots, 0));
    azimuth.assign(s, row);
    elevation.assign(s, row);
    ratio.assign(s, row);
}

}  // namespace vrprocessor
