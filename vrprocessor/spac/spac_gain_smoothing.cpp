/*
 * Turns the yaw change since the previous call and the band metadata into the weights for new and
 * previous panning gains. Create copies the two alpha tables; update picks one turn class for the
 * whole block and applies it band by band. Since update stores the yaw it was given, a second call
 * within a block would see no turn.
 */
#include "vrprocessor/spac/spac_gain_smoothing.h"

#include <cmath>
#include <new>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_ratio.h"
#include "vrprocessor/tables/spac_synthesis_tables.h"

namespace vrprocessor {
namespace {

// Yaw changes per block (degrees) from which the new gains take over: a quick head turn must
// move the sound with it within a block or two.
constexpr float kVeryFastTurnDeg = 3.5f;
constexpr float kQuickTurnDeg = 2.5f;
constexpr float kTurnDeg = 1.5f;
constexpr float kVeryFastNew = 0.99f;
constexpr float kVeryFastOld = 0.01f;
constexpr float kQuickNew = 0.9f;
constexpr float kQuickOld = 0.1f;

}  // namespace

int spac_smoothing_create(SpacGainSmoothing** out, int bandCount) {
    *out = nullptr;
    // Keeps the copies below within the kBands entries of the tables.
    if (bandCount < 1 || bandCount > spac_synthesis_tables::kBands) return -1;
    auto* s = new (std::nothrow) SpacGainSmoothing;
    if (!s) return -1;
    try {
        s->bandCount = bandCount;
        s->slowAlpha.assign(spac_synthesis_tables::kSlowAlpha,
                            spac_synthesis_tables::kSlowAlpha + bandCount);
        s->fastAlpha.assign(spac_synthesis_tables::kFastAlpha,
                            spac_synthesis_tables::kFastAlpha + bandCount);
    } catch (const std::bad_alloc&) {
        delete s;
        return -1;
    }
    *out = s;
    return 0;
}

void spac_smoothing_free(SpacGainSmoothing* smoothing) {
    delete smoothing;
}

void spac_smoothing_update(SpacGainSmoothing* s, const SourceDirections* meta, float yaw,
                           float* newWeight, float* oldWeight) {
    if (!s || !meta || !newWeight || !oldWeight) return;
    // Yaws that lie within one turn differ by less than 360 degrees, so the single fold below is
    // enough. The first block is compared with yaw 0.
    float change = std::fabs(rad_to_deg(yaw - s->lastYaw));
    // From +179 to -179 degrees the head turned by 2 degrees, not 358.
    if (change > 180.0f) change = std::fabs(change - 360.0f);
    s->lastYaw = yaw;
    const int bands = meta->count < s->bandCount ? meta->count : s->bandCount;
    for (int b = 0; b < bands; ++b) {
        // Only the new weight carries the energy. A share of 0.25 with energy 2 gives w = 1, and a
        // 3-degree turn then gives 0.9 new and 0.1 old.
        const float w = std::sqrt(spac_ratio_share(meta->value[b])) * meta->energy[b];
        if (change > kVeryFastTurnDeg) {
            newWeight[b] = kVeryFastNew * w;
            oldWeight[b] = kVeryFastOld;
        } else if (change > kQuickTurnDeg) {
            newWeight[b] = kQuickNew * w;
            oldWeight[b] = kQuickOld;
        } else if (change > kTurnDeg) {
            newWeight[b] = s->fastAlpha[b] * w;
            oldWeight[b] = 1.0f - s->fastAlpha[b];
        } else {
            newWeight[b] = s->slowAlpha[b] * w;
            oldWeight[b] = 1.0f - s->slowAlpha[b];
        }
    }
}

}  // namespace vrprocessor
