/*
 * Keeps the diffuse field fixed in the room while the head turns, and pairs microphones with the
 * outputs that play it. For headphones, create sizes the vectors and init fills the candidate and
 * ring azimuths; update and assign_mics both read those rings, so they come after init. The
 * choices and switch yaws stay in the layout between blocks, so the result of an update depends on
 * the updates before it. The loudspeaker path needs no layout: it takes its targets from the array
 * model and fills the channel-to-loudspeaker array together with the microphones.
 */
#include "vrprocessor/spac/spac_diffuse_layout.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "vrprocessor/framework/angles.h"
#include "vrprocessor/spac/direction_matching.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_synthesis.h"

namespace vrprocessor {
namespace {

constexpr float kTwoPiF = 2.0f * kPiF;
// A loudspeaker is re-evaluated once the head has turned this far (10 degrees) since its last
// switch: small head movements never make the diffuse field jump.
constexpr float kHysteresis = 0.17453294f;
// Switch yaw of a loudspeaker that has never switched: far outside the hysteresis whatever the
// yaw, so the first update evaluates every loudspeaker.
constexpr float kNeverSwitched = 100.0f;
// Start of the nearest-candidate search: above any wrapped difference.
constexpr float kNoCandidate = 10.0f;
// The rings' elevations for the microphone pairing: those of the cube's microphone rings.
constexpr float kRingElevationDeg = 35.2644f;

// Ring azimuths in degrees by ring size: {lower start, upper start, step}.
struct RingGeometry {
    int size;
    float lowerStartDeg, upperStartDeg, stepDeg;
};
// The upper ring is turned half a step against the lower one, so its loudspeakers stand midway
// between those below. Once wrapped, size 4 gives 67.5, 157.5, -112.5, -22.5 below and 22.5,
// 112.5, -157.5, -67.5 above.
constexpr RingGeometry kRings[] = {{4, 67.5f, 22.5f, 90.0f}, {3, 0.0f, 60.0f, 120.0f}};

// Null marks an unknown ring size; create tests for it, which is why init can use the result
// unchecked.
const RingGeometry* ring_geometry(int size) {
    for (const auto& r : kRings)
        if (r.size == size) return &r;
    return nullptr;
}

// One step of wrapping: differences of two angles in (-pi, pi] stay within one turn.
float wrap_once(float a) {
    if (a > kPiF) return a - kTwoPiF;
    if (a < -kPiF) return a + kTwoPiF;
    return a;
}

// Any finite yaw into (-pi, pi], so that the single wrap steps below hold for every head turn.
float principal_yaw(float yaw) {
    if (yaw > -kPiF && yaw <= kPiF) return yaw;
    // fmod keeps the sign of yaw and leaves less than one turn, so one correction either way is
    // enough: 4.0 rad becomes about -2.28.
    float a = std::fmod(yaw, kTwoPiF);
    if (a > kPiF) a -= kTwoPiF;
    if (a <= -kPiF) a += kTwoPiF;
    return a;
}

// Re-evaluates one ring; changed[j] for its loudspeaker j.
void update_ring(const std::vector<float>& ring, const std::vector<float>& candidates,
                 std::vector<float>& switchYaw, std::vector<int32_t>& choice, float yaw,
                 uint8_t* changed) {
    for (std::size_t j = 0; j < ring.size(); ++j) {
        changed[j] = 0;
        const float e = wrap_once(switchYaw[j] - yaw);
        // Written as a negated test so that a NaN yaw also skips the loudspeaker and leaves its
        // choice alone. After a switch at 30 degrees, a yaw of 39 is skipped and 41 is evaluated.
        if (!(std::fabs(e) > kHysteresis)) continue;
        const float target = ring[j] - yaw;
        int best = 0;
        float bestDistance = kNoCandidate;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Three angles of at most half a turn differ by less than 1.5 turns, so one wrap is
            // enough here too: ring 157.5, yaw -170 and candidate -20 degrees give 347.5, wrapped
            // to -12.5. The strict comparison below keeps the lower index on a tie.
            const float d = std::fabs(wrap_once(target - candidates[i]));
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        // An unchanged choice keeps the old switch yaw, so the test repeats next block.
        if (best == choice[j]) continue;
        // The switch yaw moves only together with the choice. A loudspeaker whose best candidate
        // is still the initial 0 therefore keeps the never-switched value and is evaluated at each
        // update until its first switch.
        choice[j] = best;
        switchYaw[j] = yaw;
        changed[j] = 1;
    }
}

// Azimuth is 0 on the x axis and grows towards y; elevation is measured from the x-y plane.
// Position (1, 1, 1.414) gives 45 and 45 degrees. The callers pass arrays of kSpacMaxMics, which
// micCount must not exceed.
void mic_directions_deg(const SpacArrayModel* model, float* azimuthDeg, float* elevationDeg) {
    for (int m = 0; m < model->micCount; ++m) {
        const float x = model->micX[m], y = model->micY[m], z = model->micZ[m];
        azimuthDeg[m] = rad_to_deg(std::atan2(y, x));
        elevationDeg[m] = rad_to_deg(std::atan2(z, std::sqrt(x * x + y * y)));
    }
}

}  // namespace

int spac_diffuse_layout_create(SpacDiffuseLayout** out, int ringSize, int candidateCount,
                               int tuning) {
    *out = nullptr;
    if (!ring_geometry(ringSize) || candidateCount < 1 || candidateCount > kSpacRingCandidates)
        return -1;
    auto* l = new (std::nothrow) SpacDiffuseLayout;
    if (!l) return -1;
    try {
        l->ringSize = ringSize;
        l->candidateCount = candidateCount;
        l->tuning = tuning;
        l->lowerCandidates.assign(candidateCount, 0.0f);
        l->upperCandidates.assign(candidateCount, 0.0f);
        l->lowerRing.assign(ringSize, 0.0f);
        l->upperRing.assign(ringSize, 0.0f);
        l->lowerSwitchYaw.assign(ringSize, kNeverSwitched);
        l->upperSwitchYaw.assign(ringSize, kNeverSwitched);
        l->lowerChoice.assign(ringSize, 0);
        l->upperChoice.assign(ringSize, 0);
    } catch (const std::bad_alloc&) {
        delete l;
        return -1;
    }
    *out = l;
    return 0;
}

void spac_diffuse_layout_free(SpacDiffuseLayout* layout) {
    delete layout;
}

void spac_diffuse_layout_init(SpacDiffuseLayout* l, const float* directionAzimuth) {
    if (!l || !directionAzimuth) return;
    for (int i = 0; i < l->candidateCount; ++i) {
        l->lowerCandidates[i] = directionAzimuth[kSpacLowerRingFirstDirection + i];
        l->upperCandidates[i] = directionAzimuth[kSpacUpperRingFirstDirection + i];
    }
    // Cannot be null, since create accepts only the ring sizes in kRings.
    const RingGeometry* g = ring_geometry(l->ringSize);
    for (int j = 0; j < l->ringSize; ++j) {
        // The largest angle is 67.5 + 3 x 90 = 337.5 degrees, so subtracting one turn is enough;
        // exactly 180 stays positive.
        auto room = [](float deg) {
            const float rad = deg / 180.0f * kPiF;
            return rad > kPiF ? rad - kTwoPiF : rad;
        };
        l->lowerRing[j] = room(g->lowerStartDeg + g->stepDeg * static_cast<float>(j));
        l->upperRing[j] = room(g->upperStartDeg + g->stepDeg * static_cast<float>(j));
    }
}

void spac_diffuse_layout_update(SpacDiffuseLayout* l, float yaw, int32_t* current,
                                int32_t* previous, uint8_t* changed) {
    if (!l || !current || !previous || !changed) return;
    const int n = l->ringSize;
    const float y = principal_yaw(yaw);
    update_ring(l->lowerRing, l->lowerCandidates, l->lowerSwitchYaw, l->lowerChoice, y, changed);
    update_ring(l->upperRing, l->upperCandidates, l->upperSwitchYaw, l->upperChoice, y,
                changed + n);
    for (int j = 0; j < n; ++j) {
        // Saved before current is overwritten, for unswitched loudspeakers too, so previous and
        // current differ for just one block after a switch. On the first call previous takes
        // whatever the caller had put in current.
        previous[j] = current[j];
        previous[n + j] = current[n + j];
        current[j] = l->lowerChoice[j] + kSpacLowerRingFirstDirection;
        current[n + j] = l->upperChoice[j] + kSpacUpperRingFirstDirection;
    }
}

void spac_diffuse_layout_assign_mics(SpacDiffuseLayout* l, const SpacArrayModel* model,
                                     SpacSynthesisState* synthesis) {
    if (!l || !model || !synthesis) return;
    float micAz[kSpacMaxMics], micEl[kSpacMaxMics];
    mic_directions_deg(model, micAz, micEl);
    const int targets = 2 * l->ringSize;
    std::vector<float> targetAz(targets), targetEl(targets);
    // Targets are laid out in the channel order of update, lower ring first, so a target index
    // from the matching is directly a diffuse channel.
    for (int j = 0; j < l->ringSize; ++j) {
        targetAz[j] = rad_to_deg(l->lowerRing[j]);
        targetEl[j] = -kRingElevationDeg;
        targetAz[l->ringSize + j] = rad_to_deg(l->upperRing[j]);
        targetEl[l->ringSize + j] = kRingElevationDeg;
    }
    const int pairs = std::min({synthesis->diffuseCount, model->micCount, targets});
    std::vector<int> mic(pairs), target(pairs);
    match_direction_sets(micAz, micEl, model->micCount, targetAz.data(), targetEl.data(), targets,
                         mic.data(), target.data(), pairs);
    // With fewer channels than ring places a match can name a target that has no channel; it is
    // dropped. Channels left without a pair keep the microphone they had.
    for (int p = 0; p < pairs; ++p)
        if (target[p] < synthesis->diffuseCount) synthesis->diffuseMic[target[p]] = mic[p];
}

void spac_assign_diffuse_loudspeakers(const SpacArrayModel* model, int32_t* loudspeakerOfChannel,
                                      SpacSynthesisState* synthesis) {
    if (!model || !loudspeakerOfChannel || !synthesis) return;
    float micAz[kSpacMaxMics], micEl[kSpacMaxMics];
    mic_directions_deg(model, micAz, micEl);
    const int speakers = model->directionCount;
    std::vector<float> speakerAz(speakers), speakerEl(speakers);
    for (int i = 0; i < speakers; ++i) {
        speakerAz[i] = rad_to_deg(model->directionAzimuth[i]);
        speakerEl[i] = rad_to_deg(model->directionElevation[i]);
    }
    const int pairs = std::min({synthesis->diffuseCount, model->micCount, speakers});
    std::vector<int> mic(pairs), speaker(pairs), order(pairs);
    match_direction_sets(micAz, micEl, model->micCount, speakerAz.data(), speakerEl.data(),
                         speakers, mic.data(), speaker.data(), pairs);
    // The pairs come in matching order, so they are sorted by loudspeaker. Pairs (microphone 2,
    // loudspeaker 5) and (0, 1) make channel 0 use microphone 0 on loudspeaker 1, and channel 1
    // microphone 2 on loudspeaker 5.
    std::vector<float> speakerIndex(speaker.begin(), speaker.end());
    order_by_value(speakerIndex.data(), order.data(), pairs);
    for (int k = 0; k < pairs; ++k) {
        synthesis->diffuseMic[k] = mic[order[k]];
        loudspeakerOfChannel[k] = speaker[order[k]];
    }
}

}  // namespace vrprocessor
