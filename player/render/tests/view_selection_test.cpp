// Track choice, provider requests and view-set bookkeeping, on hand-made track tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "player/media/video_metadata_container.h"
#include "player/render/render_math.h"
#include "player/render/view_selection.h"

namespace ZEL {
namespace {

using namespace ViewSelection;

TrackIdList ids(std::initializer_list<int> values) {
    TrackIdList list;
    for (int v : values) append(&list, static_cast<uint8_t>(v));
    return list;
}

std::vector<int> toVector(const TrackIdList& list) {
    return std::vector<int>(list.ids, list.ids + list.count);
}

// A track table of hand-made lens records; containers live as long as the table.
class Tracks {
public:
    // A full-sphere or flat track for one eye.
    void addFullView(uint8_t id, uint8_t projection, uint8_t eye) {
        LensRecord r;
        r.lensId = id;
        r.projection = projection;
        r.eye = eye;
        add(r);
    }
    // A fisheye lens looking at (yaw, pitch) degrees; yaw turns left (about +Y).
    void addLens(uint8_t id, float yawDeg, float pitchDeg = 0) {
        LensRecord r;
        r.lensId = id;
        r.projection = kProjectionLensPolynomial;
        r.eye = kEyeBoth;
        r.yawDeg = yawDeg;
        r.pitchDeg = pitchDeg;
        add(r);
    }
    void addCube(uint8_t id, uint16_t eye) {
        auto c = std::make_unique<VideoMetadataContainer>();
        ProjectionRecord p;
        p.code = kProjectionCodeCubeMap;
        p.eye = eye;
        c->setProjectionRecord(p, id);
        map.insert(id, c.get());
        owned.push_back(std::move(c));
    }
    TrackMap map;

private:
    void add(const LensRecord& r) {
        auto c = std::make_unique<VideoMetadataContainer>();
        c->setLensRecord(r);
        c->computeOrientation();
        map.insert(r.lensId, c.get());
        owned.push_back(std::move(c));
    }
    std::vector<std::unique_ptr<VideoMetadataContainer>> owned;
};

// The eyes' directions for a head turned by yawDeg (left positive), as the tracker makes them.
struct Head {
    float m[16];
    float forward[3];
    ViewTracker tracker;
    explicit Head(float yawDeg, float pitchDeg = 0) {
        const VEK::Quaternion q =
            Math::quaternionFromEuler(yawDeg * Math::kDegToRad, pitchDeg * Math::kDegToRad, 0);
        Math::matrixFromQuaternion(q, m);
        const float ahead[3] = {0, 0, -1};
        Math::transformDirection(m, ahead, forward);
        tracker.update(m);
    }
};

TrackSelection select(Tracks& t, const Head& h) {
    OppositeTrackPairs pairs;
    buildOppositePairs(&t.map, &pairs);
    return selectTracks(&t.map, pairs, h.forward, h.tracker.currentLeft, h.tracker.currentRight);
}

struct FullViewCase {
    const char* name;
    std::vector<std::array<int, 3>> tracks;  // id, projection, eye
    std::vector<int> left, right;
};

TEST(ViewSelection, FullViewTracksGoToTheirEyes) {
    const FullViewCase cases[] = {
        {"mono equirectangular for the left eye", {{{0, 2, 1}}}, {0}, {0}},
        {"mono for the right eye only", {{{4, 2, 2}}}, {4}, {4}},
        {"top-bottom pair", {{{0, 2, 1}, {1, 2, 2}}}, {0}, {1}},
        {"left eye on the higher id", {{{0, 2, 2}, {1, 2, 1}}}, {1}, {0}},
        {"stereo Lambert", {{{0, 3, 1}, {1, 3, 2}}}, {0}, {1}},
        {"mono Lambert of the alternative code", {{{0, 4, 1}}}, {0}, {0}},
        {"flat", {{{3, 8, 1}}}, {3}, {3}},
        // Tracks for both eyes alone are shown to both rather than to neither.
        {"both-eyes track", {{{2, 2, 0}}}, {2}, {2}},
        // ...but next to per-eye tracks they stay out.
        {"both-eyes track beside a pair", {{{0, 2, 1}, {1, 2, 2}, {2, 2, 0}}}, {0}, {1}},
    };
    for (const FullViewCase& c : cases) {
        Tracks t;
        for (const auto& tr : c.tracks) {
            t.addFullView(uint8_t(tr[0]), uint8_t(tr[1]), uint8_t(tr[2]));
        }
        for (float yaw : {0.0f, 90.0f, 200.0f}) {
            const TrackSelection s = select(t, Head(yaw));
            EXPECT_EQ(toVector(s.first), c.left) << c.name << " yaw " << yaw;
            EXPECT_EQ(toVector(s.second), c.right) << c.name << " yaw " << yaw;
        }
    }
}

TEST(ViewSelection, CubeMapRecordsAreFullViewPictures) {
    // Stereo cube map (upper half left eye, lower half right eye): each eye its own cube, from
    // any direction. As lens tracks they would have no direction and show nothing.
    Tracks t;
    t.addCube(0, kEyeLeft);
    t.addCube(1, kEyeRight);
    for (float yaw : {0.0f, 120.0f, -150.0f}) {
        const TrackSelection s = select(t, Head(yaw));
        EXPECT_EQ(toVector(s.first), std::vector<int>{0}) << yaw;
        EXPECT_EQ(toVector(s.second), std::vector<int>{1}) << yaw;
    }
}

TEST(ViewSelection, OppositePairsNeedMoreThan170Degrees) {
    struct Case {
        float yawB;
        bool pair;
    };
    // Just either side of 170: exactly 170 rounds either way in single precision.
    const Case cases[] = {{180.0f, true}, {170.5f, true}, {169.5f, false}, {90.0f, false}};
    for (const Case& c : cases) {
        Tracks t;
        t.addLens(3, 0);
        t.addLens(5, c.yawB);
        OppositeTrackPairs pairs;
        buildOppositePairs(&t.map, &pairs);
        if (c.pair) {
            EXPECT_EQ(toVector(pairs.ids), (std::vector<int>{3, 5})) << c.yawB;
        } else {
            EXPECT_EQ(pairs.ids.count, 0u) << c.yawB;
        }
    }
}

TEST(ViewSelection, SingleLensUsesPairZeroZeroWhenLookingAway) {
    Tracks t;
    t.addLens(0, 0);
    OppositeTrackPairs pairs;
    buildOppositePairs(&t.map, &pairs);
    EXPECT_EQ(toVector(pairs.ids), (std::vector<int>{0, 0}));
    // Within 40 degrees the lens stands alone; further away the (0, 0) pair asks for track 0.
    for (float yaw : {0.0f, 30.0f, 60.0f, 180.0f}) {
        const TrackSelection s = select(t, Head(yaw));
        const std::vector<int> expected = yaw < 40 ? std::vector<int>{0} : std::vector<int>{0, 0};
        EXPECT_EQ(toVector(s.first), expected) << yaw;
        EXPECT_EQ(toVector(s.second), expected) << yaw;
    }
}

TEST(ViewSelection, StereoLensPairWithBackdrop) {
    // A ring of four lenses 90 degrees apart: 0 ahead, 1 to the left, 2 behind, 3 to the right.
    // Looking between 0 and 3 (yaw -45), the left eye's lens is 0 and the right eye's 3.
    Tracks t;
    t.addLens(0, 0);
    t.addLens(1, 90);
    t.addLens(2, 180);
    t.addLens(3, -90);
    const TrackSelection s = select(t, Head(-45));
    // Backdrop (first opposite pair 0-2) behind, then the other eye's lens, then the own lens.
    EXPECT_EQ(toVector(s.first), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(toVector(s.second), (std::vector<int>{2, 0, 3}));
}

TEST(ViewSelection, PairsOutsideTheSeparationLimitsAreNeverChosen) {
    // Looking straight ahead the view's right axis is +X and its up axis +Y, so a pair's
    // horizontal separation is the x difference of the lens directions and the vertical one the
    // y difference. Lens 7 is left of centre, lens 8 right of it.
    struct Case {
        const char* name;
        float yawDeg, pitchDeg;  // lens 7 at (yaw, pitch), lens 8 at (-yaw, -pitch)
        bool chosen;
    };
    const Case cases[] = {
        {"ideal spread", 21.8f, 0.0f, true},
        {"horizontal 1.6", 53.13f, 0.0f, false},
        {"vertical 0.5", 21.8f, 14.48f, false},
        {"horizontal 0.2", 5.74f, 0.0f, false},
    };
    for (const Case& c : cases) {
        Tracks t;
        t.addLens(7, c.yawDeg, c.pitchDeg);
        t.addLens(8, -c.yawDeg, -c.pitchDeg);
        const TrackSelection s = select(t, Head(0));
        if (c.chosen) {
            EXPECT_EQ(toVector(s.first), (std::vector<int>{8, 7})) << c.name;
            EXPECT_EQ(toVector(s.second), (std::vector<int>{7, 8})) << c.name;
        } else {
            // At most the single nearest lens, never both as a pair.
            EXPECT_LE(s.first.count, 1u) << c.name;
            EXPECT_LE(s.second.count, 1u) << c.name;
        }
    }
}

TEST(ViewSelection, NothingNearAndNoBackdropLeavesBothEyesEmpty) {
    Tracks t;
    t.addLens(0, 0);
    t.addLens(1, 100);
    const TrackSelection s = select(t, Head(-120));
    EXPECT_EQ(s.first.count, 0u);
    EXPECT_EQ(s.second.count, 0u);
}

TEST(ViewSelection, SplitRequestsFrontLayersFirst) {
    TrackSelection s;
    s.first = ids({2, 3, 0});
    s.second = ids({2, 0, 3});
    TrackSelection r = splitRequestedTracks(s);
    EXPECT_EQ(toVector(r.first), (std::vector<int>{0, 3}));
    EXPECT_EQ(toVector(r.second), (std::vector<int>{2}));
    // The same id may lead both eyes.
    s.first = ids({5});
    s.second = ids({5});
    r = splitRequestedTracks(s);
    EXPECT_EQ(toVector(r.first), (std::vector<int>{5, 5}));
    EXPECT_EQ(r.second.count, 0u);
}

TEST(ViewSelection, SelectionsCompareWithoutOrder) {
    TrackSelection a, b;
    a.first = ids({1, 2});
    a.second = ids({3});
    b.first = ids({2, 1});
    b.second = ids({3});
    EXPECT_TRUE(sameSelection(a, b));
    b.second = ids({3, 3});
    EXPECT_FALSE(sameSelection(a, b));
    b.second = ids({4});
    EXPECT_FALSE(sameSelection(a, b));
}

TEST(ViewSelection, ViewSetWaitsForTheProviderAndGrowsToFullWeight) {
    ViewTracker tracker;
    tracker.transitionTimeMs = 500.0f;
    tracker.speed = 0.0f;
    TrackSelection s;
    s.first = ids({1});
    s.second = ids({1});
    const TrackSelection request = splitRequestedTracks(s);
    ViewSetList list;
    // Track 1 not yet deliverable: nothing is added, and the next frame asks again.
    addViewSet(s, request, ids({0}), tracker, &list);
    EXPECT_EQ(list.count, 0u);
    addViewSet(s, request, ids({0, 1}), tracker, &list);
    ASSERT_EQ(list.count, 1u);
    EXPECT_NEAR(list.sets[0].weight, 1.0f / 37.5f, 1e-5f);
    // Re-adding the same selection only advances the weight, which stops at 1.
    for (int i = 0; i < 60; ++i) addViewSet(s, request, ids({1}), tracker, &list);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.sets[0].weight, 1.0f);
}

TEST(ViewSelection, FourthViewSetPushesOutTheLightest) {
    ViewTracker tracker;
    tracker.transitionTimeMs = INFINITY;  // weights stay at 0: all equal
    ViewSetList list;
    for (int id = 0; id < 4; ++id) {
        TrackSelection s;
        s.first = ids({id});
        s.second = ids({id});
        addViewSet(s, splitRequestedTracks(s), ids({0, 1, 2, 3}), tracker, &list);
    }
    // All at the same weight: the first went when the fourth came.
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.sets[0].selection.first.ids[0], 1);
    EXPECT_EQ(list.sets[2].selection.first.ids[0], 3);
}

TEST(ViewTracker, ReferencesAre15DegreesOffCentreAndMeasureFromLastAcceptance) {
    ViewTracker tracker;
    const float ahead[3] = {0, 0, -1};
    EXPECT_NEAR(Math::angleBetween(tracker.leftReference, ahead) * Math::kRadToDeg, 15.0f, 1e-3f);
    EXPECT_NEAR(Math::angleBetween(tracker.rightReference, ahead) * Math::kRadToDeg, 15.0f, 1e-3f);
    EXPECT_LT(tracker.leftReference[0], 0.0f);  // the left eye looks a little left
    tracker.previousWeight = 0.8f;
    tracker.newWeight = 0.2f;
    float m[16];
    Math::setIdentity(m);
    // From zero directions the first update turns by pi per eye's zero vector: acos(0) twice.
    tracker.update(m);
    EXPECT_NEAR(tracker.speed, 0.2f * Math::kPi, 1e-5f);
    tracker.markAccepted();
    // Ten slow 3-degree steps add up: the measure reaches 2 x 30 degrees.
    float measure = 0;
    for (int i = 1; i <= 10; ++i) {
        Math::matrixFromQuaternion(Math::quaternionFromEuler(3.0f * i * Math::kDegToRad, 0, 0), m);
        measure = tracker.update(m);
    }
    EXPECT_NEAR(measure * Math::kRadToDeg, 60.0f, 0.05f);
    EXPECT_GT(measure, kSwitchMeasureRad);
}

}  // namespace
}  // namespace ZEL
