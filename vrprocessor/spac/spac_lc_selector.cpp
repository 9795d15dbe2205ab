/*
 * Chooses a left-ear and a right-ear channel from fixed channel directions as the listener turns.
 * Creation stores the directions twice: as angles, which each turn rotates, and as unit vectors,
 * which stay unrotated. An update rotates the angles, picks a left channel with hysteresis, and
 * only when that changes searches the unit vectors for its opposite.
 */
#include "vrprocessor/spac/spac_lc_selector.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/dsp/source_rotation.h"

namespace vrprocessor {
namespace {

// The lead a new left-ear channel needs over the current one, in rotated y.
constexpr float kSwitchMargin = 0.25f;
// Keeps the rotation off the exact axes, where the angles it returns are ill-defined.
constexpr double kAxisOffsetDeg = 1e-4;
// Far below the y of a rotated unit direction, so the first update passes the margin test.
constexpr float kNothingSelected = -999.9f;

}  // namespace

int spac_lc_selector_create(SpacLcChannelSelector** out, int channels, const float* azimuth,
                            const float* elevation, int twoOnly) {
    *out = nullptr;
    if (channels < 2 || !azimuth || !elevation) return 1;
    const int c = twoOnly ? 2 : channels;
    // The braces zero the record, so arrays that could not be allocated are null when the failure
    // path frees it.
    SpacLcChannelSelector* s = new (std::nothrow) SpacLcChannelSelector{};
    if (!s) return 1;
    s->channels = c;
    s->selected = -1;
    s->opposite = -1;
    s->directions = source_directions_create(c);
    s->unitX = new (std::nothrow) float[c];
    s->unitY = new (std::nothrow) float[c];
    s->unitZ = new (std::nothrow) float[c];
    if (!s->directions || !s->unitX || !s->unitY || !s->unitZ) {
        spac_lc_selector_free(s);
        return 1;
    }
    for (int i = 0; i < c; ++i) {
        s->directions->azimuth[i] = azimuth[i];
        s->directions->elevation[i] = elevation[i];
        s->unitX[i] = std::cos(azimuth[i]) * std::cos(elevation[i]);
        s->unitY[i] = std::sin(azimuth[i]) * std::cos(elevation[i]);
        s->unitZ[i] = std::sin(elevation[i]);
    }
    *out = s;
    return 0;
}

void spac_lc_selector_update(SpacLcChannelSelector* s, double yawDeg, double pitchDeg,
                             double rollDeg) {
    // Without a turn nothing can change once a channel is selected: the selected one leads.
    const double orientation[3] = {yawDeg, pitchDeg, rollDeg};
    if (s->selected >= 0 && std::equal(orientation, orientation + 3, s->orientation)) return;
    // Stored without the axis offset, and even when the pair then stays, so the comparison above
    // sees the caller's own values.
    std::copy(orientation, orientation + 3, s->orientation);
    float yaw = 0.0f;
    rotate_source_directions(s->directions, yawDeg, pitchDeg + kAxisOffsetDeg,
                             rollDeg + kAxisOffsetDeg, s->channels, &yaw);
    const std::vector<float>& y = s->directions->y;
    int best = 0;
    for (int i = 1; i < s->channels; ++i)
        if (y[i] > y[best]) best = i;
    const float current = s->selected < 0 ? kNothingSelected : y[s->selected];
    // With the current channel at y 0.5, a best of 0.7 changes nothing, while 0.8 takes over. The
    // negated test also returns on NaN.
    if (!(y[best] - current > kSwitchMargin)) return;
    s->selected = best;
    int opposite = -1;
    float lowest = 0.0f;
    for (int i = 0; i < s->channels; ++i) {
        if (i == best) continue;
        // A rotation keeps the angles between channels, so unrotated vectors suffice.
        const float dot = s->unitX[i] * s->unitX[best] + s->unitY[i] * s->unitY[best] +
                          s->unitZ[i] * s->unitZ[best];
        // The first candidate is taken whatever its dot product, so an opposite is found even when
        // all are positive.
        if (opposite < 0 || dot < lowest) {
            opposite = i;
            lowest = dot;
        }
    }
    s->opposite = opposite;
}

void spac_lc_selector_free(SpacLcChannelSelector* s) {
    if (!s) return;
    source_directions_free(s->directions);
    delete[] s->unitX;
    delete[] s->unitY;
    delete[] s->unitZ;
    delete s;
}

}  // namespace vrprocessor
