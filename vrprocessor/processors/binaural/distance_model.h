#pragma once
// Distance model of the binaural renderer: splits each channel into a direct gain (towards the
// direction panner) and a diffuse gain (towards the virtual loudspeakers).
// Objects (distance model on): direct falls as distance^-0.74 from 0.8952 at 1 unit; diffuse
// stays level up to 1, then falls slowly (^-1/6) to 10 and faster (^-1/2) beyond, so distant
// objects become more reverberant. Distances are clamped to 0.25 .. 100.
// Other channels: direct = sqrt(ratio), diffuse = b sqrt(1 - ratio), ratio being the channel's
// direct ratio. b = sqrt(3 / speakers) keeps the diffuse energy independent of the number of
// virtual loudspeakers (0.5 for 12).
#include <cstdint>

namespace vrprocessor {

// All arrays hold `channels` entries; effectiveGain may be null (then no scaling).
void distance_gains(const float* directRatio, const float* distance, const uint8_t* distanceMode,
                    float* directGain, float* diffuseGain, int speakers, int channels,
                    const float* effectiveGain);

}  // namespace vrprocessor
