// View-dependent track selection: from the head orientation, which tracks each eye shows, in
// which order they are layered, and which tracks the video provider must decode first.
//
// A file may carry one full-view track per eye (equirectangular, Lambert, flat, cube-map
// pictures) or one track per camera lens, each lens looking its own way. For lens tracks the
// selection picks the pair of lenses that best serves as a stereo pair for the view, layers a
// pair of back-to-back lenses behind it as a full-sphere backdrop, and falls back to the single
// nearest lens or to the backdrop alone.
//
// In an eye list the last id is the front layer and the first the back layer.
// Matrices are column-major 4 x 4; directions are unit vectors; angles radians unless named Deg.
// Thread: the host's OpenGL thread, inside the rendering manager's lock. Plain values, no
// allocation.
#pragma once

#include <cstdint>

#include "player/media/metadata_maps.h"
#include "player/media/track_id_list.h"

namespace ZEL {

struct ViewSetTuning {
    float transitionTimeMs;
    float previousWeight;
    float newWeight;
};
// The tuning of attachProviderDefault.
constexpr ViewSetTuning kDefaultViewSetTuning = {500.0f, 0.8f, 0.2f};

// Follows the two eyes' reference directions, (0, 0, -1) turned 15 degrees to the left and to
// the right about +Y, as the head turns.
struct ViewTracker {
    float previousLeft[3];   // left direction when the current selection was accepted
    float previousRight[3];  // right direction likewise
    float speed;             // smoothed rotation per update, radians
    float previousWeight;
    float newWeight;
    float transitionTimeMs;
    float leftReference[3];
    float rightReference[3];
    float currentLeft[3];
    float currentRight[3];

    ViewTracker();
    // Turns the references by the head rotation, updates the smoothed speed and returns the
    // rotation of both eyes' directions since the selection was last accepted (see markAccepted):
    // the measure the manager compares against its switch threshold.
    float update(const float headRotation[16]);
    // The current directions become the reference for the next measure.
    void markAccepted();
};

struct ViewSet {
    TrackSelection selection;  // first = left list, second = right list
    float weight;              // [0, 1]
};

struct ViewSetList {
    static constexpr uint64_t kCapacity = 32;
    uint64_t count = 0;
    ViewSet sets[kCapacity];
};

// Pairs of tracks that look (nearly) opposite ways, as (first, second) ids; only the first pair
// is drawn, as a full-sphere backdrop.
struct OppositeTrackPairs {
    const TrackMap* table = nullptr;
    TrackIdList ids;
};

namespace ViewSelection {

// Angle above which two lens tracks count as back to back.
constexpr float kOppositeMinDeg = 170.0f;
// A lens within this angle of the view direction stands alone when no stereo pair fits.
constexpr float kNearestMaxDeg = 40.0f;
// A pair whose worse eye is this far off still counts as good.
constexpr float kGoodPairMaxDeg = 55.0f;
// Horizontal and vertical separation limits of a stereo pair, and its ideal horizontal spread.
constexpr float kPairMinHorizontal = 0.3f;
constexpr float kPairMaxHorizontal = 1.5f;
constexpr float kPairMaxVertical = 0.45f;
constexpr float kPairIdealHorizontal = 0.74418604f;
// A differing selection replaces the shown one only after the eyes turned this far (25 degrees).
constexpr float kSwitchMeasureRad = 0.4363323f;
// A host frame at 75 Hz, the step on which the transition time is counted.
constexpr float kFrameMs = 13.333333f;

// Order-independent equality of both lists.
bool sameSelection(const TrackSelection& a, const TrackSelection& b);
bool contains(const TrackIdList& list, uint8_t id);
// Appends when there is room; false when the list is full.
bool append(TrackIdList* list, uint8_t id);
bool insertFront(TrackIdList* list, uint8_t id);

void buildOppositePairs(TrackMap* table, OppositeTrackPairs* pairs);
TrackSelection selectTracks(TrackMap* table, const OppositeTrackPairs& pairs,
                            const float forward[3], const float currentLeft[3],
                            const float currentRight[3]);
// (primary, secondary) of a (left, right) selection.
TrackSelection splitRequestedTracks(const TrackSelection& selection);
void addViewSet(const TrackSelection& selection, const TrackSelection& request,
                const TrackIdList& available, const ViewTracker& tracker, ViewSetList* list);

}  // namespace ViewSelection
}  // namespace ZEL
