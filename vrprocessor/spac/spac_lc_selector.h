#pragma once
// Channel selector of the low-complexity spatial-capture engine: picks the two transport
// channels whose signals stand in for the left and right ear. As the listener turns, the channel
// pointing furthest to the left (largest rotated y) becomes the left ear once it leads the
// current one by more than 0.25; the right ear is then the channel pointing most nearly the
// opposite way (smallest dot product of the unrotated unit vectors). Ties keep the lower index.
//
// Made on the set-up thread; updated once per block on the processing thread, no allocation.
#include "vrprocessor/framework/source_directions.h"

namespace vrprocessor {

struct SpacLcChannelSelector {
    int channels;                  // C: 2 when made with twoOnly, else all transport channels
    SourceDirections* directions;  // C entries, radians
    float* unitX;                  // C: unrotated unit vector of each channel
    float* unitY;
    float* unitZ;
    int selected;           // left-ear channel, -1 before the first update
    int opposite;           // right-ear channel, -1 before the first update
    double orientation[3];  // the listener orientation of the last update, degrees
};

// azimuth/elevation: radians, `channels` entries (only the first two are read with twoOnly).
// 0, or 1 with *out null for fewer than two channels, null arrays or no memory.
int spac_lc_selector_create(SpacLcChannelSelector** out, int channels, const float* azimuth,
                            const float* elevation, int twoOnly);
// Listener orientation in degrees. The right ear is never the left ear's channel, so the pair
// always names two channels.
void spac_lc_selector_update(SpacLcChannelSelector* s, double yawDeg, double pitchDeg,
                             double rollDeg);
void spac_lc_selector_free(SpacLcChannelSelector* s);

}  // namespace vrprocessor
