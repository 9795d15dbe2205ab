#pragma once
// Smoothing coefficients of the spatial-capture synthesis' panning gains (spac_synthesis.h),
// computed once per block: each band's new gains are weighted by the band's direct energy, and
// the faster the listener turns, the more a block's new gains count, so the sound follows fast
// head turns quickly and stays steady while the head is still.
// Made in a processor's Init; runs on the processing thread; allocates nothing per block.
#include <cstdint>
#include <vector>

namespace vrprocessor {

struct SourceDirections;

struct SpacGainSmoothing {
    float lastYaw = 0.0f;          // radians: the yaw of the previous block
    std::vector<float> slowAlpha;  // bandCount: coefficient while the head is still
    std::vector<float> fastAlpha;  // bandCount: coefficient while it turns 1.5 to 2.5 degrees
    int32_t bandCount = 0;
};

// Returns 0, or -1 with *out null for a band count outside 1..32 or when memory runs out.
int spac_smoothing_create(SpacGainSmoothing** out, int bandCount);
// Null is ignored.
void spac_smoothing_free(SpacGainSmoothing* smoothing);

// Once per block, after the block's metadata is known and before spac_synthesis_process.
// meta: bandCount entries of value (ratio) and energy. yaw: the listener yaw in radians
// (SpacBlockBuffers.yaw). Writes bandCount weights each: newWeight = alpha x sqrt(value) x
// energy, oldWeight = 1 - alpha, with alpha by the yaw change since the previous block, counted
// in degrees the short way round: above 3.5 degrees 0.99 (old 0.01), above 2.5 0.9 (old 0.1),
// above 1.5 fastAlpha, else slowAlpha.
void spac_smoothing_update(SpacGainSmoothing* smoothing, const SourceDirections* meta, float yaw,
                           float* newWeight, float* oldWeight);

}  // namespace vrprocessor
